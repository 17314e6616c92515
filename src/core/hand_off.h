#pragma once

#include "log_lines.h"

#include <QObject>
#include <QPointer>
#include <QTimer>

#include <atomic>
#include <functional>
#include <span>
#include <vector>

// The one way a worker gets something done on the UI thread. Tasks run one at a time, first in,
// first out across all workers, also while a modal box or chooser runs its own event loop.
// A task tied to an object is dropped when that object has been destroyed by the time it runs.
//
// The queue has no lock: a worker on a busy machine can be preempted at any point, and the UI
// thread must never wait for it to get a core again. Workers push onto a lock-free stack; the UI
// thread takes the whole stack at once, in one atomic step. (Waking the UI thread posts a Qt event,
// which takes Qt's event-queue lock: once per drain, not once per line.)
class HandOff : public QObject {
    Q_OBJECT
public:
    using LogAppender = std::function<void(std::span<const LoggedMessage> messages)>;

    explicit HandOff(QObject* parent = nullptr);
    ~HandOff() override;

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
    // A task, or a log message (no `run`).
    struct Node {
        Node* next = nullptr;
        QPointer<QObject> target;
        std::function<void()> run;
        LoggedMessage message;
    };

    void push(Node* node);
    void drain();
    bool take_posted();
    void discard_waiting();
    void append_messages();
    static void free_chain(Node* chain);

    // Handed nodes, newest first.
    std::atomic<Node*> m_posted{nullptr};
    // Set while a drain is due or running, so that a worker posting meanwhile leaves the rest to
    // it: drains never queue up behind one another as posted events, which Qt runs before any
    // timer of the program.
    std::atomic<bool> m_drain_scheduled{false};
    std::atomic<bool> m_shut_down{false};
    // UI thread: taken, not yet done, oldest first.
    Node* m_first = nullptr;
    Node* m_last = nullptr;
    // Memory a worker allocated is freed by a worker: done nodes (a message's text, a task's node)
    // wait here for the next worker that posts. Freed on the UI thread, they would take that
    // worker's allocator lock, which a worker writing lines holds often, and holds on while it
    // waits for a core on a busy machine. (A task's function is destroyed on the UI thread once
    // done or dropped: what it holds may be what its worker waits on.)
    std::atomic<Node*> m_spent{nullptr};
    // UI thread: a run of messages as the appender takes it, kept for the next run.
    std::vector<LoggedMessage> m_run;
    std::vector<Node*> m_run_nodes;
    LogAppender m_append_log;
    QTimer m_resume; // goes on with a drain cut short
};
