#include "thread_priority_os.h"

#include <sys/resource.h>
#include <unistd.h>

namespace platform {

void lower_this_thread_priority() {
    // On Linux a nice value set for a thread ID applies to that thread alone. Nice 19 weighs about
    // a seventieth of the UI thread's nice 0, so even ten runs at once leave it most of a core.
    constexpr int background_nice = 19;
    setpriority(PRIO_PROCESS, static_cast<id_t>(gettid()), background_nice);
}

} // namespace platform
