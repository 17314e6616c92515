#include "platform/thread_priority.h"
#include "platform/thread_priority_os.h"

#include <windows.h>

#include <doctest/doctest.h>

#include <thread>

namespace {

// A priority other than the background one, so that lowering to it shows whatever its value.
int other_than_background() {
    return platform::background_thread_priority == THREAD_PRIORITY_LOWEST ? THREAD_PRIORITY_HIGHEST
                                                                          : THREAD_PRIORITY_LOWEST;
}

// The priority of a new thread after `change`, read back from the system; the thread starts at
// a priority other than the background one.
template <typename Change> int on_a_new_thread(Change change) {
    int after = THREAD_PRIORITY_ERROR_RETURN;
    std::thread([&] {
        // Checks, not requirements: an exception must not leave a thread of its own.
        CHECK(SetThreadPriority(GetCurrentThread(), other_than_background()));
        CHECK(GetThreadPriority(GetCurrentThread()) == other_than_background());
        change();
        after = GetThreadPriority(GetCurrentThread());
    }).join();
    return after;
}

} // namespace

TEST_CASE("thread priority: the system's call puts the thread at the background priority") {
    const int own = GetThreadPriority(GetCurrentThread());

    CHECK(on_a_new_thread(platform::lower_this_thread_priority) == platform::background_thread_priority);
    CHECK(GetThreadPriority(GetCurrentThread()) == own); // the thread that started it is left alone
}

TEST_CASE("thread priority: background threads, unless tests keep the priority they have") {
    bool keep = false;
    int expected = platform::background_thread_priority;
    SUBCASE("lowered") {}
    SUBCASE("kept for tests") {
        keep = true;
        expected = other_than_background();
    }
    platform::keep_normal_priority_for_tests(keep);

    const int after = on_a_new_thread(platform::run_at_background_priority);
    platform::keep_normal_priority_for_tests(false);

    CHECK(after == expected);
}

TEST_CASE("thread priority: the UI thread goes above the background threads") {
    int after = THREAD_PRIORITY_ERROR_RETURN;
    std::thread([&] {
        platform::raise_ui_thread_priority();
        after = GetThreadPriority(GetCurrentThread());
    }).join();

    CHECK(after > platform::background_thread_priority);
}
