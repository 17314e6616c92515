/*
 * Keeps two long-lived threads, one for pixel work and one for text, each fed from its own
 * first-in, first-out queue. A caller either posts a task and goes on, or uses run, which posts it
 * and blocks on a future. A thread is created at first use, and its loop has no exit.
 */
#include "drawing_thread.h"

#include "platform/thread_priority.h"

#include <condition_variable>
#include <deque>
#include <future>
#include <memory>
#include <mutex>
#include <thread>

namespace {

class DrawingThread {
public:
    explicit DrawingThread(bool background) {
        std::thread([this, background] {
            if (background)
                platform::run_at_background_priority();
            for (;;) {
                std::function<void()> task;
                {
                    std::unique_lock lock(m_mutex);
                    m_queued.wait(lock, [this] { return !m_tasks.empty(); });
                    task = std::move(m_tasks.front());
                    m_tasks.pop_front();
                }
                // Runs with the lock released, so others can queue meanwhile. A task given to post
                // must not throw: nothing here catches it.
                task();
            }
        }).detach();
    }

    void post(std::function<void()> work) {
        {
            std::lock_guard lock(m_mutex);
            m_tasks.push_back(std::move(work));
        }
        m_queued.notify_one();
    }

    // Never call this from the thread itself: it would wait for a task that only it can run. An
    // exception from `work` is rethrown to the caller by get().
    bool run(const std::function<bool()>& work) {
        auto task = std::make_shared<std::packaged_task<bool()>>(work);
        std::future<bool> result = task->get_future();
        post([task] { (*task)(); });
        return result.get();
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_queued;
    std::deque<std::function<void()>> m_tasks;
};

DrawingThread& drawing_thread() {
    // Never destroyed: the thread runs as long as the process, and a worker may still be drawing
    // while the program ends.
    static DrawingThread* const thread = new DrawingThread(true);
    return *thread;
}

DrawingThread& text_thread() {
    static DrawingThread* const thread = new DrawingThread(false);
    return *thread;
}

} // namespace

bool on_drawing_thread(const std::function<bool()>& work) {
    return drawing_thread().run(work);
}

void post_to_drawing_thread(std::function<void()> work) {
    drawing_thread().post(std::move(work));
}

void on_text_thread(const std::function<void()>& work) {
    text_thread().run([&work] {
        work();
        return true;
    });
}
