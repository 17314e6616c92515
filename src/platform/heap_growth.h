#pragma once

namespace platform {

// Called once at start, before the window shows. The UI thread's heap grows in steps of a few
// megabytes instead of a hundred kilobytes: each step takes the kernel's lock over the process's
// memory map, which a background thread that maps or unmaps a picture holds too, and on a busy
// machine goes on holding while it waits for a core. The log's lines grow the heap steadily.
// Memory a step reserves costs nothing until it is used.
void grow_heap_in_large_steps();

// The least the heap grows by at a time once grow_heap_in_large_steps() has run (glibc).
inline constexpr int heap_growth_step = 4 * 1024 * 1024;

} // namespace platform
