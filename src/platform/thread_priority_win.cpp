#include "thread_priority_os.h"

#include <windows.h>

namespace platform {

const int background_thread_priority = THREAD_PRIORITY_BELOW_NORMAL;

void lower_this_thread_priority() {
    SetThreadPriority(GetCurrentThread(), background_thread_priority);
}

} // namespace platform
