#include "thread_priority_os.h"

#include <windows.h>

namespace platform {

void lower_this_thread_priority() {
    SetThreadPriority(GetCurrentThread(), THREAD_PRIORITY_BELOW_NORMAL);
}

} // namespace platform
