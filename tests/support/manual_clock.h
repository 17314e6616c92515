#pragma once

#include "platform/clock.h"

#include <functional>
#include <mutex>
#include <vector>

// A clock for tests: sleeping returns at once and moves "now" forward; every sleep is recorded.
// An optional hook runs on each sleep, so a test can wait for something real (a started process)
// at the moment the code under test would have waited.
// Real time does not count on this clock, so a server's answer is never late by it: every limit
// asked of answer_limit() is recorded and given `generous_answer_limit` of real time, a bound for
// a server that never answers, unless the test asks for the limits as given (a server holding
// its answer back then really is too slow).
class ManualClock final : public platform::Clock {
public:
    explicit ManualClock(std::chrono::system_clock::time_point start = std::chrono::system_clock::now());

    std::chrono::system_clock::time_point now() const override;
    void sleep_for(std::chrono::milliseconds duration) override;
    std::chrono::milliseconds answer_limit(std::chrono::milliseconds limit) override;

    static constexpr std::chrono::milliseconds generous_answer_limit{30000};

    void set_now(std::chrono::system_clock::time_point now);
    std::vector<std::chrono::milliseconds> sleeps() const;
    void on_sleep(std::function<void(std::chrono::milliseconds)> hook);
    std::vector<std::chrono::milliseconds> answer_limits() const;
    void give_answer_limits_as_asked();

private:
    mutable std::mutex m_mutex;
    std::chrono::system_clock::time_point m_now;
    std::vector<std::chrono::milliseconds> m_sleeps;
    std::vector<std::chrono::milliseconds> m_answer_limits;
    bool m_limits_as_asked = false;
    std::function<void(std::chrono::milliseconds)> m_hook;
};
