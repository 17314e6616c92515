#include "hand_off.h"

#include <QElapsedTimer>
#include <QMetaObject>
#include <QThread>

#include <utility>

namespace {

// How long one drain runs before the event loop gets its turn.
constexpr qint64 drain_slice_ms = 2;

// Pushes the chain `first`..`last` onto a lock-free stack.
template <typename Node> void push_chain(std::atomic<Node*>& stack, Node* first, Node* last) {
    last->next = stack.load(std::memory_order_relaxed);
    while (!stack.compare_exchange_weak(last->next, first, std::memory_order_release,
                                        std::memory_order_relaxed)) {
    }
}

} // namespace

HandOff::HandOff(QObject* parent) : QObject(parent) {
    m_resume.setSingleShot(true);
    m_resume.setInterval(0);
    connect(&m_resume, &QTimer::timeout, this, &HandOff::drain);
}

HandOff::~HandOff() {
    discard_waiting();
    free_chain(m_spent.exchange(nullptr, std::memory_order_acquire));
}

void HandOff::free_chain(Node* chain) {
    while (chain) {
        delete std::exchange(chain, chain->next);
    }
}

void HandOff::push(Node* node) {
    // What the log and the UI thread are done with is freed here, on a worker.
    if (QThread::currentThread() != thread())
        free_chain(m_spent.exchange(nullptr, std::memory_order_acquire));
    if (m_shut_down.load(std::memory_order_acquire)) {
        delete node;
        return;
    }
    push_chain(m_posted, node, node);
    if (!m_drain_scheduled.exchange(true, std::memory_order_acq_rel))
        QMetaObject::invokeMethod(this, &HandOff::drain, Qt::QueuedConnection);
}

void HandOff::post(QPointer<QObject> target, std::function<void()> task) {
    push(new Node{nullptr, std::move(target), std::move(task), {}});
}

void HandOff::post_log_message(LoggedMessage message) {
    push(new Node{nullptr, {}, {}, std::move(message)});
}

void HandOff::set_log_appender(LogAppender appender) {
    m_append_log = std::move(appender);
}

void HandOff::shut_down() {
    m_shut_down.store(true, std::memory_order_release);
    discard_waiting();
}

// Moves what workers handed since the last call behind what is waiting, oldest first. False when
// they handed nothing.
bool HandOff::take_posted() {
    Node* newest_first = m_posted.exchange(nullptr, std::memory_order_acquire);
    if (!newest_first)
        return false;
    Node* oldest_first = nullptr;
    Node* last = newest_first;
    while (newest_first) {
        Node* next = newest_first->next;
        newest_first->next = oldest_first;
        oldest_first = newest_first;
        newest_first = next;
    }
    (m_last ? m_last->next : m_first) = oldest_first;
    m_last = last;
    return true;
}

// Drops every waiting task, on the UI thread, and gives the nodes back.
void HandOff::discard_waiting() {
    take_posted();
    for (Node* node = m_first; node; node = node->next)
        node->run = nullptr;
    if (m_first)
        push_chain(m_spent, m_first, m_last);
    m_first = m_last = nullptr;
}

// The run of messages at the front goes to the log in one block however long it is: the log adds
// a block at a cost that does not grow with its size. The texts move into `m_run` for the
// appender and back into their nodes after, so that nothing is allocated or freed here.
void HandOff::append_messages() {
    Node* first = m_first;
    Node* last = first;
    for (Node* node = first; node && !node->run; node = node->next) {
        last = node;
        m_run.push_back(std::move(node->message));
        m_run_nodes.push_back(node);
    }
    m_first = last->next;
    if (!m_first)
        m_last = nullptr;
    if (m_append_log)
        m_append_log(m_run);
    for (std::size_t i = 0; i < m_run.size(); ++i)
        m_run_nodes[i]->message = std::move(m_run[i]);
    m_run.clear();
    m_run_nodes.clear();
    push_chain(m_spent, first, last);
}

// Takes one task, or one run of log messages, at a time, so that a task opening a modal box leaves
// the rest waiting for the box's event loop to go on with, in order. A drain that has run for a
// while lets the event loop run before it goes on, from a timer rather than from a posted event:
// Qt runs timers only once the posted events are done, so a queue handed on through posted events
// would hold up every timer of the program until it is empty.
void HandOff::drain() {
    QElapsedTimer slice;
    slice.start();
    for (;;) {
        if (m_shut_down.load(std::memory_order_acquire)) {
            discard_waiting();
            return;
        }
        if (slice.hasExpired(drain_slice_ms) && (m_first || m_posted.load(std::memory_order_relaxed))) {
            m_resume.start();
            return;
        }
        if (!m_first) {
            // Cleared first: a worker handing something after the take schedules the next drain.
            m_drain_scheduled.store(false, std::memory_order_release);
            if (!take_posted())
                return;
            m_drain_scheduled.store(true, std::memory_order_release);
        }
        if (!m_first->run) {
            append_messages();
            continue;
        }
        Node* node = std::exchange(m_first, m_first->next);
        if (!m_first)
            m_last = nullptr;
        node->next = nullptr;
        // A nested event loop started by this task (a modal box) must be able to run what
        // follows, and what is handed while it runs.
        if (m_first || take_posted())
            m_resume.start();
        else
            m_drain_scheduled.store(false, std::memory_order_release);
        if (node->target)
            node->run();
        node->run = nullptr;
        node->target.clear();
        push_chain(m_spent, node, node);
    }
}
