#include "thread_priority_os.h"

#include <sys/resource.h>
#include <unistd.h>

namespace platform {

// A nice value weighs the thread against the others of its scheduling group (the session): each
// step down gives it about 1.25 times less CPU than a thread at nice 0. At nice 5 a background
// thread gets about a third of the UI thread's share when both want a core, so the window stays
// first; against a local model's threads at nice 0 on every core it still gets a seventh of a
// core, so a preview takes tenths of a second, not the seconds nice 19 (a seventieth) took.
const int background_thread_priority = 5;

void lower_this_thread_priority() {
    // On Linux a nice value set for a thread ID applies to that thread alone.
    setpriority(PRIO_PROCESS, static_cast<id_t>(gettid()), background_thread_priority);
}

void raise_this_thread_priority() {
    // Going below nice 0 takes a privilege a desktop program does not have.
}

} // namespace platform
