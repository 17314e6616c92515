#pragma once

#include <chrono>

namespace platform {

// The local time of day at `at`, in seconds since midnight. Safe to call from any thread, often:
// it takes no lock a UI thread waits for. (Qt's local-time conversion re-reads the time zone
// under the lock that guards the environment, which Qt's widgets take too; a background thread
// preempted while holding it held the UI thread up for as long as it waited for a core.)
int local_time_of_day(std::chrono::system_clock::time_point at);

} // namespace platform
