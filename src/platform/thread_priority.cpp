/*
 * Decides whether a background thread is lowered; the platform's own functions change the
 * priority.
 */
#include "thread_priority.h"
#include "thread_priority_os.h"

#include <atomic>

namespace platform {

namespace {
std::atomic<bool> keep_normal_priority{false};
} // namespace

void run_at_background_priority() {
    if (!keep_normal_priority.load(std::memory_order_relaxed))
        lower_this_thread_priority();
}

void raise_ui_thread_priority() {
    raise_this_thread_priority();
}

void keep_normal_priority_for_tests(bool keep) {
    // Affects later calls only: a thread already lowered stays so.
    keep_normal_priority.store(keep, std::memory_order_relaxed);
}

} // namespace platform
