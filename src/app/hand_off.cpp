#include "hand_off.h"

#include <QMetaObject>

HandOff::HandOff(QObject* parent) : QObject(parent) {}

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

void HandOff::post_log_line(QString line) {
    std::lock_guard lock(m_mutex);
    if (m_shut_down)
        return;
    m_tasks.push_back(Task{{}, {}, std::move(line)});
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

// Takes one task (or one run of log lines) at a time, so that a task opening a modal box leaves
// the rest in the queue for the box's event loop to go on with, in order.
void HandOff::drain() {
    for (;;) {
        Task task;
        QStringList lines;
        {
            std::lock_guard lock(m_mutex);
            m_drain_scheduled = false;
            if (m_tasks.empty())
                return;
            if (m_tasks.front().run) {
                task = std::move(m_tasks.front());
                m_tasks.pop_front();
            } else {
                while (!m_tasks.empty() && !m_tasks.front().run) {
                    lines.push_back(std::move(m_tasks.front().log_line));
                    m_tasks.pop_front();
                }
            }
            // A nested event loop started by this task must be able to run what follows.
            if (!m_tasks.empty())
                schedule_drain_locked();
        }
        if (!lines.isEmpty()) {
            if (m_append_log)
                m_append_log(lines);
        } else if (task.target) {
            task.run();
        }
    }
}
