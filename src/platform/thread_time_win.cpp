/*
 * Adds the kernel and user time that Windows has charged to the calling thread, giving zero when
 * the query fails.
 */
#include "thread_time.h"

#include <windows.h>

namespace platform {

namespace {

unsigned long long hundreds_of_nanoseconds(const FILETIME& time) {
    return (static_cast<unsigned long long>(time.dwHighDateTime) << 32) | time.dwLowDateTime;
}

} // namespace

std::chrono::nanoseconds this_thread_cpu_time() {
    FILETIME created{}, exited{}, kernel{}, user{};
    if (!GetThreadTimes(GetCurrentThread(), &created, &exited, &kernel, &user))
        return {};
    // FILETIME durations count steps of 100 ns, so 5 steps become 500 ns.
    return std::chrono::nanoseconds((hundreds_of_nanoseconds(kernel) + hundreds_of_nanoseconds(user)) * 100);
}

} // namespace platform
