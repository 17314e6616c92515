#include "thread_priority.h"

#include <windows.h>

namespace platform {

void run_at_background_priority() {
    SetThreadPriority(GetCurrentThread(), THREAD_PRIORITY_BELOW_NORMAL);
}

} // namespace platform
