#include "worker_start.h"

#include "platform/thread_priority.h"
#include "run_progress.h"
#include "thread_reserve.h"

#include <atomic>
#include <system_error>
#include <thread>

namespace {

std::atomic<int> g_running{0};
std::atomic<int> g_refused_starts{0};

// Takes one of the starts a test asked to be refused.
bool refuse_this_start() {
    int left = g_refused_starts.load();
    // A failed exchange reloads `left`, so starts on several threads take separate refusals, and
    // none is taken at zero.
    while (left > 0 && !g_refused_starts.compare_exchange_weak(left, left - 1)) {
    }
    return left > 0;
}

} // namespace

WorkerStart start_worker(std::shared_ptr<RunProgress> progress, std::function<void()> run) {
    ++g_running;
    std::function<void()> job = [run = std::move(run), progress]() mutable {
        // At each run: a parked thread has the priority of whichever thread made it.
        platform::run_at_background_priority();
        {
            const RunProgressScope scope(progress);
            try {
                run();
            } catch (...) {
            }
            // Whatever the run captured goes before it counts as finished.
            run = nullptr;
        }
        --g_running;
    };
    try {
        if (refuse_this_start())
            throw std::system_error(std::make_error_code(std::errc::resource_unavailable_try_again),
                                    "thread creation refused");
        if (!thread_reserve::hand_over(job))
            thread_reserve::start_thread(std::move(job));
        return {true, {}};
    } catch (const std::system_error& failure) {
        --g_running;
        if (progress)
            progress->finish();
        return {false, QString::fromLocal8Bit(failure.what())};
    }
}

void keep_workers_ready(int count) {
    thread_reserve::keep_ready(count);
}

int workers_running() {
    return g_running.load();
}

void refuse_worker_starts(int count) {
    g_refused_starts = count;
}
