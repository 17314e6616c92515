#include "hand_off.h"

#include <QElapsedTimer>
#include <QMetaObject>

#include <utility>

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
    std::vector<Task> spent; // freed here, after the lock
    std::lock_guard lock(m_mutex);
    spent = take_spent_locked();
    if (m_shut_down)
        return;
    m_tasks.push_back(Task{std::move(target), std::move(task), {}});
    schedule_drain_locked();
}

void HandOff::post_log_message(LoggedMessage message) {
    std::vector<Task> spent; // freed here, after the lock
    std::lock_guard lock(m_mutex);
    spent = take_spent_locked();
    if (m_shut_down)
        return;
    m_tasks.push_back(Task{{}, {}, std::move(message)});
    schedule_drain_locked();
}

std::vector<HandOff::Task> HandOff::take_spent_locked() {
    return std::exchange(m_spent, {});
}

HandOff::Task HandOff::pop_front_locked() {
    Task task = std::move(m_tasks[m_head++]);
    // Emptied, or mostly spent: what is left moves to the front. Neither frees anything.
    if (queue_empty_locked()) {
        m_tasks.clear();
        m_head = 0;
    } else if (m_head >= 1024 && m_head * 2 >= m_tasks.size()) {
        m_tasks.erase(m_tasks.begin(), m_tasks.begin() + static_cast<std::ptrdiff_t>(m_head));
        m_head = 0;
    }
    return task;
}

void HandOff::give_back(std::vector<LoggedMessage>& messages) {
    std::lock_guard lock(m_mutex);
    for (LoggedMessage& message : messages)
        m_spent.push_back(Task{{}, {}, std::move(message)});
    messages.clear();
}

void HandOff::set_log_appender(LogAppender appender) {
    m_append_log = std::move(appender);
}

void HandOff::shut_down() {
    std::lock_guard lock(m_mutex);
    m_shut_down = true;
    m_tasks.clear();
    m_head = 0;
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
            if (queue_empty_locked()) {
                m_drain_scheduled = false;
                return;
            }
            if (slice.hasExpired(drain_slice_ms)) {
                resume_later_locked();
                return;
            }
            if (m_tasks[m_head].run) {
                task = pop_front_locked();
                // A nested event loop started by this task (a modal box) must be able to run what
                // follows, and what is posted while it runs.
                if (!queue_empty_locked())
                    resume_later_locked();
                else
                    m_drain_scheduled = false;
            } else {
                while (!queue_empty_locked() && !m_tasks[m_head].run)
                    messages.push_back(pop_front_locked().log_message);
            }
        }
        if (!messages.empty()) {
            if (m_append_log)
                m_append_log(messages);
            give_back(messages);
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
