#pragma once

#include <functional>

// Runs `work` on the one thread that draws every title, and waits for its result. Qt keeps its
// font engines per thread and builds them under a lock of its own that the UI thread's text
// painting takes too: drawn on each posting worker, every run built its fonts afresh and held the
// window's painting up for a tenth of a second; on one long-lived thread they are built once.
bool on_drawing_thread(const std::function<bool()>& work);

// Queues `work` on the same thread and returns at once; tasks run in the order they were queued.
// For work the caller does not wait for, such as a preview.
void post_to_drawing_thread(std::function<void()> work);
