#include "thread_priority_os.h"

#include <sys/resource.h>
#include <unistd.h>

namespace platform {

// On Linux a nice value set for a thread ID applies to that thread alone. Nice 19 weighs about
// a seventieth of the UI thread's nice 0, so even ten runs at once leave it most of a core.
const int background_thread_priority = 19;

void lower_this_thread_priority() {
    setpriority(PRIO_PROCESS, static_cast<id_t>(gettid()), background_thread_priority);
}

} // namespace platform
