#include "platform/thread_priority.h"
#include "platform/thread_priority_os.h"

#include <windows.h>

#include <doctest/doctest.h>

#include <thread>

namespace {

struct Priorities {
    int before = THREAD_PRIORITY_ERROR_RETURN;
    int after = THREAD_PRIORITY_ERROR_RETURN;
};

// The priority of a new thread before and after `lower`, read back from the system.
template <typename Lower> Priorities on_a_new_thread(Lower lower) {
    Priorities priorities;
    std::thread([&] {
        priorities.before = GetThreadPriority(GetCurrentThread());
        lower();
        priorities.after = GetThreadPriority(GetCurrentThread());
    }).join();
    return priorities;
}

} // namespace

TEST_CASE("thread priority: the system's call puts the thread at the background priority") {
    REQUIRE(platform::background_thread_priority < THREAD_PRIORITY_NORMAL); // else nothing would show
    const int own = GetThreadPriority(GetCurrentThread());

    const Priorities priorities = on_a_new_thread(platform::lower_this_thread_priority);

    CHECK(priorities.before == THREAD_PRIORITY_NORMAL);
    CHECK(priorities.after == platform::background_thread_priority);
    CHECK(GetThreadPriority(GetCurrentThread()) == own); // the thread that started it is left alone
}

TEST_CASE("thread priority: background threads, unless tests keep the normal priority") {
    bool keep = false;
    int expected = platform::background_thread_priority;
    SUBCASE("lowered") {}
    SUBCASE("kept for tests") {
        keep = true;
        expected = THREAD_PRIORITY_NORMAL;
    }
    platform::keep_normal_priority_for_tests(keep);

    const Priorities priorities = on_a_new_thread(platform::run_at_background_priority);
    platform::keep_normal_priority_for_tests(false);

    CHECK(priorities.after == expected);
}
