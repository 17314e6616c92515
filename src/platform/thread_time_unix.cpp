/*
 * Joins the seconds and nanoseconds of the calling thread's CPU clock into one duration.
 */
#include "thread_time.h"

#include <ctime>

namespace platform {

std::chrono::nanoseconds this_thread_cpu_time() {
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return std::chrono::seconds(now.tv_sec) + std::chrono::nanoseconds(now.tv_nsec);
}

} // namespace platform
