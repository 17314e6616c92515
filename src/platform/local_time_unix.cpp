#include "local_time.h"

#include <ctime>

namespace platform {

int local_time_of_day(std::chrono::system_clock::time_point at) {
    const std::time_t seconds = std::chrono::system_clock::to_time_t(at);
    std::tm local{};
    // Reads the time zone once per process, not at every call as std::localtime does.
    if (!localtime_r(&seconds, &local))
        return 0;
    return local.tm_hour * 3600 + local.tm_min * 60 + local.tm_sec;
}

} // namespace platform
