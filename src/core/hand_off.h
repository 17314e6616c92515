#pragma once

#include "log_lines.h"

#include <QObject>
#include <QPointer>
#include <QTimer>

#include <deque>
#include <functional>
#include <mutex>
#include <span>

// The one way a worker gets something done on the UI thread. Tasks run one at a time, first in,
// first out across all workers, also while a modal box or chooser runs its own event loop.
// A task tied to an object is dropped when that object has been destroyed by the time it runs.
class HandOff : public QObject {
    Q_OBJECT
public:
    using LogAppender = std::function<void(std::span<const LoggedMessage> messages)>;

    explicit HandOff(QObject* parent = nullptr);

    // Any thread. `target` must have been taken (as a QPointer) on the UI thread, e.g. at the click
    // that started the worker; copies of it are safe to pass around.
    void post(QPointer<QObject> target, std::function<void()> task);
    // Any thread. Consecutive messages reach the appender together, in one call, however many.
    void post_log_message(LoggedMessage message);

    // UI thread. Where handed log messages go.
    void set_log_appender(LogAppender appender);
    // UI thread. From now on every handed task is dropped (the main window is gone).
    void shut_down();

private:
    struct Task {
        QPointer<QObject> target;
        std::function<void()> run; // empty for a log message
        LoggedMessage log_message;
    };

    void drain();
    void schedule_drain_locked();
    void resume_later_locked();

    std::mutex m_mutex;
    std::deque<Task> m_tasks;
    bool m_drain_scheduled = false;
    bool m_shut_down = false;
    LogAppender m_append_log;
    QTimer m_resume; // goes on with a drain cut short
};
