/*
 * Keeps a time that moves only through sleep_for() and set_now(), and records the sleeps and
 * answer limits asked of it. One mutex guards all of this and the getters return copies, so a test
 * can look while another thread uses the clock.
 */
#include "manual_clock.h"

#include <algorithm>

ManualClock::ManualClock(std::chrono::system_clock::time_point start) : m_now(start) {}

std::chrono::system_clock::time_point ManualClock::now() const {
    std::lock_guard lock(m_mutex);
    return m_now;
}

void ManualClock::sleep_for(std::chrono::milliseconds duration) {
    std::function<void(std::chrono::milliseconds)> hook;
    {
        std::lock_guard lock(m_mutex);
        m_now += duration;
        m_sleeps.push_back(duration);
        // The hook is copied here and called after the lock is released: the mutex is not
        // recursive, so a hook calling now() or set_now() would otherwise deadlock.
        hook = m_hook;
    }
    if (hook)
        hook(duration);
}

void ManualClock::set_now(std::chrono::system_clock::time_point now) {
    std::lock_guard lock(m_mutex);
    m_now = now;
}

std::vector<std::chrono::milliseconds> ManualClock::sleeps() const {
    std::lock_guard lock(m_mutex);
    return m_sleeps;
}

void ManualClock::on_sleep(std::function<void(std::chrono::milliseconds)> hook) {
    std::lock_guard lock(m_mutex);
    m_hook = std::move(hook);
}

std::chrono::milliseconds ManualClock::answer_limit(std::chrono::milliseconds limit) {
    std::lock_guard lock(m_mutex);
    m_answer_limits.push_back(limit);
    // Limits are only ever lengthened: 5000 ms becomes 30000, 60000 stays.
    return m_limits_as_asked ? limit : std::max(limit, generous_answer_limit);
}

std::vector<std::chrono::milliseconds> ManualClock::answer_limits() const {
    std::lock_guard lock(m_mutex);
    return m_answer_limits;
}

void ManualClock::give_answer_limits_as_asked() {
    std::lock_guard lock(m_mutex);
    m_limits_as_asked = true;
}
