#pragma once

#include <QObject>
#include <QPointer>
#include <QStringList>
#include <QTimer>

#include <deque>
#include <functional>
#include <mutex>

// The one way a worker gets something done on the UI thread. Tasks run one at a time, first in,
// first out across all workers, also while a modal box or chooser runs its own event loop.
// A task tied to an object is dropped when that object has been destroyed by the time it runs.
class HandOff : public QObject {
    Q_OBJECT
public:
    using LogAppender = std::function<void(const QStringList& lines)>;

    explicit HandOff(QObject* parent = nullptr);

    // Any thread. `target` must have been taken (as a QPointer) on the UI thread, e.g. at the click
    // that started the worker; copies of it are safe to pass around.
    void post(QPointer<QObject> target, std::function<void()> task);
    // Any thread. Consecutive lines reach the appender together, in one call.
    void post_log_line(QString line);

    // UI thread. Where handed log lines go.
    void set_log_appender(LogAppender appender);
    // UI thread. From now on every handed task is dropped (the main window is gone).
    void shut_down();

    // A burst of thousands of lines goes to the log view in small pieces, a piece a turn of the
    // event loop, so that the layout pass of one append stays short; the view paints in between.
    static constexpr qsizetype max_lines_per_append = 25;

private:
    struct Task {
        QPointer<QObject> target;
        std::function<void()> run; // empty for a log line
        QString log_line;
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
