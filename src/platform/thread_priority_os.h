#pragma once

namespace platform {

// The system's own call behind run_at_background_priority (thread_priority_{unix,win}.cpp).
void lower_this_thread_priority();

// The priority that call gives the calling thread, in the system's terms: a nice value on Linux,
// a Win32 thread priority (GetThreadPriority's scale) on Windows.
extern const int background_thread_priority;

} // namespace platform
