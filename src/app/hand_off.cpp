#include "hand_off.h"

#include <QMetaObject>

namespace {

// A burst of thousands of lines goes to the log view in pieces, so that one append (a layout
// pass and a repaint) stays short.
constexpr qsizetype max_lines_per_append = 500;

} // namespace

HandOff::HandOff(QObject* parent) : QObject(parent) {
    // The rest of a burst waits on a timer rather than in the posted events: Qt runs timers only
    // once the posted events are done, so a burst handed on as posted events would hold up every
    // timer of the program until its end.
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
        bool more_lines = false;
        {
            std::lock_guard lock(m_mutex);
            m_drain_scheduled = false;
            if (m_tasks.empty())
                return;
            if (m_tasks.front().run) {
                task = std::move(m_tasks.front());
                m_tasks.pop_front();
            } else {
                while (!m_tasks.empty() && !m_tasks.front().run && lines.size() < max_lines_per_append) {
                    lines.push_back(std::move(m_tasks.front().log_line));
                    m_tasks.pop_front();
                }
            }
            more_lines = lines.size() == max_lines_per_append && !m_tasks.empty();
            if (more_lines)
                m_drain_scheduled = true; // by m_resume, below
            // A nested event loop started by this task must be able to run what follows.
            else if (!m_tasks.empty())
                schedule_drain_locked();
        }
        if (!lines.isEmpty()) {
            if (m_append_log)
                m_append_log(lines);
            if (more_lines) {
                m_resume.start();
                return;
            }
        } else if (task.target) {
            task.run();
        }
    }
}
