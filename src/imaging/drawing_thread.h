#pragma once

#include <functional>

// Runs `work` on the one thread that draws every title, at background priority, and waits for its
// result. The pixel work of every run and preview queues here.
bool on_drawing_thread(const std::function<bool()>& work);

// Queues `work` on the same thread and returns at once; tasks run in the order they were queued.
// For work the caller does not wait for, such as a preview.
void post_to_drawing_thread(std::function<void()> work);

// Runs `work` on the one thread that turns title text into outlines, at normal priority, and waits
// for it. Qt keeps its font engines per thread and builds and looks them up under one
// process-wide lock that the window takes to paint any text. On one long-lived thread the engines
// are built once; at normal priority the lock is never held by a thread that other work keeps off
// the CPU, which would stall the window for as long. Outlining a title takes a millisecond or two.
void on_text_thread(const std::function<void()>& work);
