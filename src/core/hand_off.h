#pragma once

#include "log_lines.h"

#include <QObject>
#include <QPointer>
#include <QTimer>

#include <functional>
#include <mutex>
#include <span>
#include <vector>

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

    // The text of a logged message was allocated by the worker that logged it, and is freed by a
    // worker too: messages the log has taken in wait in `m_spent` for the next worker that posts.
    // Freed on the UI thread, it would take that worker's allocator lock, which a worker writing
    // lines holds often, and holds on while it waits for a core on a busy machine. For the same
    // reason the queue is a vector the UI thread only reads and empties, never frees. (A task is
    // freed on the UI thread once done or dropped: what it holds may be what its worker waits on.)
    bool queue_empty_locked() const { return m_head == m_tasks.size(); }
    Task pop_front_locked();
    std::vector<Task> take_spent_locked();
    void give_back(std::vector<LoggedMessage>& messages);

    std::mutex m_mutex;
    std::vector<Task> m_tasks; // waiting from m_head on
    std::size_t m_head = 0;
    std::vector<Task> m_spent;
    bool m_drain_scheduled = false;
    bool m_shut_down = false;
    LogAppender m_append_log;
    QTimer m_resume; // goes on with a drain cut short
};
