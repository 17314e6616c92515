/*
 * Backs the clock interface with the system's wall time and a sleep that blocks the calling
 * thread, and reduces a clock's reading to whole seconds.
 */
#include "clock.h"

#include <thread>

namespace platform {

std::chrono::system_clock::time_point SystemClock::now() const {
    return std::chrono::system_clock::now();
}

void SystemClock::sleep_for(std::chrono::milliseconds duration) {
    std::this_thread::sleep_for(duration);
}

long long seconds_since_epoch(const Clock& clock) {
    return std::chrono::duration_cast<std::chrono::seconds>(clock.now().time_since_epoch()).count();
}

} // namespace platform
