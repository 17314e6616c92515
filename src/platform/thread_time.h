#pragma once

#include <chrono>

namespace platform {

// The processor time the calling thread has used so far. Unlike the wall clock it stands still
// while other work on a busy machine has the processor, so a bound on work set with it holds on
// a busy machine as on a quiet one.
std::chrono::nanoseconds this_thread_cpu_time();

} // namespace platform
