#include "worker_thread.h"

#include "platform/thread_priority.h"

#include <atomic>
#include <thread>

namespace {

std::atomic<int> g_running{0};

} // namespace

void start_worker(std::function<void()> run) {
    ++g_running;
    std::thread([run = std::move(run)]() mutable {
        platform::run_at_background_priority();
        try {
            run();
        } catch (...) {
        }
        // Whatever the run captured goes before it counts as finished.
        run = nullptr;
        --g_running;
    }).detach();
}

int workers_running() {
    return g_running.load();
}
