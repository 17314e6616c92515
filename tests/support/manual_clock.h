#pragma once

#include "platform/clock.h"

#include <functional>
#include <mutex>
#include <vector>

// A clock for tests: sleeping returns at once and moves "now" forward; every sleep is recorded.
// An optional hook runs on each sleep, so a test can wait for something real (a started process)
// at the moment the code under test would have waited.
class ManualClock final : public platform::Clock {
public:
    explicit ManualClock(std::chrono::system_clock::time_point start = std::chrono::system_clock::now());

    std::chrono::system_clock::time_point now() const override;
    void sleep_for(std::chrono::milliseconds duration) override;

    void set_now(std::chrono::system_clock::time_point now);
    std::vector<std::chrono::milliseconds> sleeps() const;
    void on_sleep(std::function<void(std::chrono::milliseconds)> hook);

private:
    mutable std::mutex m_mutex;
    std::chrono::system_clock::time_point m_now;
    std::vector<std::chrono::milliseconds> m_sleeps;
    std::function<void(std::chrono::milliseconds)> m_hook;
};
