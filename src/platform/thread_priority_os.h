#pragma once

namespace platform {

// The priority background threads run at, in the system's own terms (thread_priority_{unix,win}.cpp):
// a Linux nice value, a Windows thread priority.
extern const int background_thread_priority;

// The system's own calls behind thread_priority.h.
void lower_this_thread_priority();
void raise_this_thread_priority();

} // namespace platform
