#include "thread_priority_os.h"

#include <windows.h>

namespace platform {

// Windows runs the highest priority that is ready and nothing below it: a background thread below
// normal gets no CPU at all while a model's normal-priority threads fill every core (the system only
// lifts a starved thread for one time slice every few seconds). So background threads stay at
// normal priority and compete evenly with the model, and the UI thread goes one step above them,
// which any program may do within its priority class.
const int background_thread_priority = THREAD_PRIORITY_NORMAL;

void lower_this_thread_priority() {
    SetThreadPriority(GetCurrentThread(), background_thread_priority);
}

void raise_this_thread_priority() {
    SetThreadPriority(GetCurrentThread(), THREAD_PRIORITY_ABOVE_NORMAL);
}

} // namespace platform
