/*
 * Tracks what a run is waiting for and reports changes through two callbacks. RunProgressScope
 * makes a progress current for its thread, WaitingFor reports to whichever is current, and the
 * scope's end restores the outer one before finishing its own.
 */
#include "run_progress.h"

#include "platform/clock.h"

namespace {

thread_local RunProgress* t_current_run = nullptr;

} // namespace

RunProgress::RunProgress(platform::Clock& clock, Notify on_wait_change, Notify on_finish)
    : m_clock(clock), m_on_wait_change(std::move(on_wait_change)), m_on_finish(std::move(on_finish)) {}

void RunProgress::wait_started(const QString& step) {
    {
        std::lock_guard lock(m_mutex);
        // Nested waits count as one: an inner wait raises the depth from 1 to 2 and returns, so
        // the outer step and its start time stay.
        if (m_finished || m_depth++ > 0)
            return;
        m_wait = {step, m_clock.now()};
    }
    // Called with the lock released, so the callback may itself ask for current_wait().
    if (m_on_wait_change)
        m_on_wait_change();
}

void RunProgress::wait_ended() {
    {
        std::lock_guard lock(m_mutex);
        if (m_finished || m_depth == 0 || --m_depth > 0)
            return;
    }
    if (m_on_wait_change)
        m_on_wait_change();
}

void RunProgress::finish() {
    {
        std::lock_guard lock(m_mutex);
        if (m_finished)
            return;
        m_finished = true;
        // Drops waits still open; their later wait_ended() returns early.
        m_depth = 0;
    }
    if (m_on_finish)
        m_on_finish();
}

std::optional<RunProgress::Wait> RunProgress::current_wait() const {
    std::lock_guard lock(m_mutex);
    if (m_depth == 0)
        return std::nullopt;
    return m_wait;
}

bool RunProgress::finished() const {
    std::lock_guard lock(m_mutex);
    return m_finished;
}

RunProgressScope::RunProgressScope(std::shared_ptr<RunProgress> progress)
    : m_progress(std::move(progress)), m_outer(t_current_run) {
    if (m_progress)
        t_current_run = m_progress.get();
}

RunProgressScope::~RunProgressScope() {
    if (!m_progress)
        return;
    t_current_run = m_outer;
    m_progress->finish();
}

// Outside a scope the current run is null and the wait goes unreported.
WaitingFor::WaitingFor(const QString& step) : m_progress(t_current_run) {
    if (m_progress)
        m_progress->wait_started(step);
}

WaitingFor::~WaitingFor() {
    if (m_progress)
        m_progress->wait_ended();
}

QString waiting_text(const QString& step, long long seconds) {
    return QStringLiteral("⏳ %1を待っています... %2秒").arg(step).arg(seconds);
}
