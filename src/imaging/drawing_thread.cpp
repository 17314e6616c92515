#include "drawing_thread.h"

#include "platform/thread_priority.h"

#include <condition_variable>
#include <deque>
#include <future>
#include <mutex>
#include <thread>

namespace {

class DrawingThread {
public:
    DrawingThread() {
        std::thread([this] {
            platform::run_at_background_priority();
            for (;;) {
                std::packaged_task<bool()> task;
                {
                    std::unique_lock lock(m_mutex);
                    m_queued.wait(lock, [this] { return !m_tasks.empty(); });
                    task = std::move(m_tasks.front());
                    m_tasks.pop_front();
                }
                task();
            }
        }).detach();
    }

    bool run(const std::function<bool()>& work) {
        std::packaged_task<bool()> task(work);
        std::future<bool> result = task.get_future();
        {
            std::lock_guard lock(m_mutex);
            m_tasks.push_back(std::move(task));
        }
        m_queued.notify_one();
        return result.get();
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_queued;
    std::deque<std::packaged_task<bool()>> m_tasks;
};

} // namespace

bool on_drawing_thread(const std::function<bool()>& work) {
    // Never destroyed: the thread runs as long as the process, and a worker may still be drawing
    // while the program ends.
    static DrawingThread* const thread = new DrawingThread;
    return thread->run(work);
}
