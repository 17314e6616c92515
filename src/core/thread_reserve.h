#pragma once

#include <functional>

// Threads parked for the next job, so that whoever starts one (the UI thread, above all) wakes a
// thread instead of making one. Making a thread maps its stack, which takes the process's
// memory-map lock; on a busy machine a background thread that holds that lock (mapping or
// unmapping a picture) waits for a core, and the thread making the new one would wait with it.
// A parked thread that is woken makes its replacement itself, before its job; one that finishes a
// job parks again while fewer than the reserve's count are parked, and ends otherwise.
namespace thread_reserve {

// The most threads ever kept parked.
inline constexpr int capacity = 16;

// Any thread. Hands `job` to a parked thread and returns true; returns false, `job` left as it
// was, when none is parked.
bool hand_over(std::function<void()>& job);

// Any thread. Runs `job` on a new thread of its own, which joins the reserve when the job is done.
// Throws std::system_error when the system gives no thread; `job` is then destroyed unrun.
void start_thread(std::function<void()> job);

// Any thread. From now on up to `count` threads (at most `capacity`) are kept parked: those
// missing are made now, on the calling thread, and those beyond it end.
void keep_ready(int count);

// How many threads are parked now.
int parked();

} // namespace thread_reserve
