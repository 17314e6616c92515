#pragma once

#include <QString>

#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>

namespace platform {
class Clock;
}

// What one run (a keyword table, article or posting run) is waiting for, so that the windows can
// show it while the run waits on a server. The run's worker reports; the UI thread reads.
class RunProgress {
public:
    struct Wait {
        QString step; // what is awaited, e.g. "LM Studio の応答"
        std::chrono::system_clock::time_point since;
    };
    // Called on the reporting thread after each change; it hands the news to the UI thread.
    using Notify = std::function<void()>;

    RunProgress(platform::Clock& clock, Notify on_wait_change, Notify on_finish);
    RunProgress(const RunProgress&) = delete;
    RunProgress& operator=(const RunProgress&) = delete;

    // Any thread. Waits may nest (a start-up loop around its probes): the outermost one is shown.
    void wait_started(const QString& step);
    void wait_ended();
    // Any thread. The run is over; later reports are ignored. Idempotent.
    void finish();

    std::optional<Wait> current_wait() const;
    bool finished() const;

private:
    platform::Clock& m_clock;
    const Notify m_on_wait_change;
    const Notify m_on_finish;
    mutable std::mutex m_mutex;
    int m_depth = 0;
    Wait m_wait;
    bool m_finished = false;
};

// Makes `progress` the calling thread's run until the scope ends, and then finishes it. Waits of the
// operations the run calls are reported to it without passing it through every signature: the
// worker thread is the run. A null progress installs nothing.
class RunProgressScope {
public:
    explicit RunProgressScope(std::shared_ptr<RunProgress> progress);
    ~RunProgressScope();
    RunProgressScope(const RunProgressScope&) = delete;
    RunProgressScope& operator=(const RunProgressScope&) = delete;

private:
    std::shared_ptr<RunProgress> m_progress;
    RunProgress* m_outer;
};

// Marks a wait on a server (or for one to start) for the calling thread's run, if it has one.
class WaitingFor {
public:
    explicit WaitingFor(const QString& step);
    ~WaitingFor();
    WaitingFor(const WaitingFor&) = delete;
    WaitingFor& operator=(const WaitingFor&) = delete;

private:
    RunProgress* m_progress;
};

// The status text of a wait: "⏳ {step}を待っています... {seconds}秒".
QString waiting_text(const QString& step, long long seconds);
