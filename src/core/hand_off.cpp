#include "hand_off.h"

#include <QElapsedTimer>
#include <QMetaObject>

namespace {

// How long one drain runs before the event loop gets its turn.
constexpr qint64 drain_slice_ms = 2;

} // namespace

HandOff::HandOff(QObject* parent) : QObject(parent) {
    m_resume.setSingleShot(true);
    m_resume.setInterval(0);
    connect(&m_resume, &QTimer::timeout, this, &HandOff::drain);
}

void HandOff::schedule_drain_locked() {
    if (m_drain_scheduled)
        return;
    m_drain_scheduled = true;
    QMetaObject::invokeMethod(this, &HandOff::drain, Qt::QueuedConnection);
}

void HandOff::post(QPointer<QObject> target, std::function<void()> task) {
    std::lock_guard lock(m_mutex);
    if (m_shut_down)
        return;
    m_tasks.push_back(Task{std::move(target), std::move(task), {}});
    schedule_drain_locked();
}

void HandOff::post_log_message(LoggedMessage message) {
    std::lock_guard lock(m_mutex);
    if (m_shut_down)
        return;
    m_tasks.push_back(Task{{}, {}, std::move(message)});
    schedule_drain_locked();
}

void HandOff::set_log_appender(LogAppender appender) {
    m_append_log = std::move(appender);
}

void HandOff::shut_down() {
    std::lock_guard lock(m_mutex);
    m_shut_down = true;
    m_tasks.clear();
}

// Takes one task, or one run of log messages, at a time, so that a task opening a modal box leaves
// the rest in the queue for the box's event loop to go on with, in order. A run of messages goes to
// the log in one block however long it is: the log adds a block at a cost that does not grow with
// its size. A drain that has run for a while lets the event loop run before it goes on.
void HandOff::drain() {
    QElapsedTimer slice;
    slice.start();
    std::vector<LoggedMessage> messages;
    for (;;) {
        Task task;
        messages.clear();
        {
            std::lock_guard lock(m_mutex);
            // Scheduled stays set while this drain runs: a worker posting meanwhile leaves the
            // rest to it, so drains never queue up behind one another as posted events, which Qt
            // runs before any timer of the program.
            if (m_tasks.empty()) {
                m_drain_scheduled = false;
                return;
            }
            if (slice.hasExpired(drain_slice_ms)) {
                resume_later_locked();
                return;
            }
            if (m_tasks.front().run) {
                task = std::move(m_tasks.front());
                m_tasks.pop_front();
                // A nested event loop started by this task (a modal box) must be able to run what
                // follows, and what is posted while it runs.
                if (!m_tasks.empty())
                    resume_later_locked();
                else
                    m_drain_scheduled = false;
            } else {
                while (!m_tasks.empty() && !m_tasks.front().run) {
                    messages.push_back(std::move(m_tasks.front().log_message));
                    m_tasks.pop_front();
                }
            }
        }
        if (!messages.empty()) {
            if (m_append_log)
                m_append_log(messages);
        } else if (task.target) {
            task.run();
        }
    }
}

// The drain goes on from a timer rather than from a posted event: Qt runs timers only once the
// posted events are done, so a queue handed on through posted events would hold up every timer of
// the program until it is empty.
void HandOff::resume_later_locked() {
    m_drain_scheduled = true;
    m_resume.start();
}
