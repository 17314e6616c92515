#pragma once

#include <chrono>
#include <condition_variable>
#include <mutex>

// Holds the threads that pass it (a worker inside a wait, a fake server's answer) until the test
// opens it. Opens on destruction, so nothing stays held past the test.
class Gate {
public:
    Gate() = default;
    Gate(const Gate&) = delete;
    Gate& operator=(const Gate&) = delete;
    ~Gate() { open(); }

    void open() {
        std::lock_guard lock(m_mutex);
        m_open = true;
        m_opened.notify_all();
    }
    // Blocks until the gate is open.
    void pass() {
        std::unique_lock lock(m_mutex);
        m_reached = true;
        m_opened.wait(lock, [this] { return m_open; });
    }
    // Waits at most `limit` for the gate to open (a server checking now and then whether it
    // stops); whether it is open.
    bool pass_within(std::chrono::milliseconds limit) {
        std::unique_lock lock(m_mutex);
        m_reached = true;
        return m_opened.wait_for(lock, limit, [this] { return m_open; });
    }
    // Whether a thread has come to the gate.
    bool reached() const {
        std::lock_guard lock(m_mutex);
        return m_reached;
    }

private:
    mutable std::mutex m_mutex;
    std::condition_variable m_opened;
    bool m_open = false;
    bool m_reached = false;
};
