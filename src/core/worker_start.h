#pragma once

#include <QString>

#include <functional>
#include <memory>

class RunProgress;

// Whether a worker started; when it did not, why not (the system's words).
struct WorkerStart {
    bool started = false;
    QString failure;
};

// The one way to start a worker: runs `run` on a thread of its own, at background priority, and
// returns at once: a parked thread when one is ready (keep_workers_ready), else a new one.
// `progress` (may be null) is that thread's run (see RunProgressScope) and is finished when `run`
// returns.
//
// Plain detached std::threads: a run must outlive the dialog that started it, and closing the main
// window ends the process without waiting for any run. A QThread would need an owner that
// outlives every dialog and would have to be waited for (or aborted) when that owner goes.
// `run` must report its own failures; an exception escaping it is swallowed so that it cannot
// end the process.
//
// When the system gives no thread, finishes `progress`, drops `run` without running it and says
// so in the result: the caller reports it and puts its window back as before the click.
[[nodiscard]] WorkerStart start_worker(std::shared_ptr<RunProgress> progress, std::function<void()> run);

// Any thread. Keeps `count` threads parked for the next runs from now on, made now on the calling
// thread (not the UI thread: making a thread can wait on what a busy worker holds).
void keep_workers_ready(int count);

// How many started workers have not finished yet. Lets a caller that tears down what the runs use
// (a test, above all) wait until none is left.
int workers_running();

// Tests only: the next `count` starts fail as they do when the system has no thread to give.
void refuse_worker_starts(int count);
