#pragma once

#include "core/log_sink.h"

#include <functional>
#include <memory>

class RunProgress;

// Runs `run` on a new thread of its own and returns at once; `progress` (may be null) is that
// thread's run (see RunProgressScope) and is finished when `run` returns.
//
// A plain detached std::thread: a run must outlive the dialog that started it, and closing the
// main window ends the process without waiting for any run. A QThread would need an owner that
// outlives every dialog and would have to be waited for (or aborted) when that owner goes.
// `run` must report its own failures; an exception escaping it is swallowed so that it cannot
// end the process.
//
// When the system gives no thread, logs one "❌" line on `log`, finishes `progress`, drops `run`
// without running it and returns false: the caller puts its dialog back as before the click.
bool start_worker(const LogFn& log, std::shared_ptr<RunProgress> progress, std::function<void()> run);

// How many started runs have not finished yet. Lets a caller that tears down what the runs use
// (a test, above all) wait until none is left.
int workers_running();

// Tests only: the next `count` starts fail as they do when the system has no thread to give.
void refuse_worker_starts(int count);
