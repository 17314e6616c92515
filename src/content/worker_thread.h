#pragma once

#include <functional>

// Runs `run` on a new thread of its own and returns at once.
//
// A plain detached std::thread: a run must outlive the dialog that started it, and closing the
// main window ends the process without waiting for any run. A QThread would need an owner that
// outlives every dialog and would have to be waited for (or aborted) when that owner goes.
// `run` must report its own failures; an exception escaping it is swallowed so that it cannot
// end the process.
void start_worker(std::function<void()> run);

// How many started runs have not finished yet. Lets a caller that tears down what the runs use
// (a test, above all) wait until none is left.
int workers_running();
