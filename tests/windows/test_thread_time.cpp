#include "platform/thread_time.h"

#include <doctest/doctest.h>

#include <atomic>
#include <thread>

using namespace std::chrono_literals;

namespace {

// Keeps the processor busy until this thread has used `amount` of processor time, or gives up
// after a minute of waiting for a share of the processor.
bool use_processor(std::chrono::nanoseconds amount) {
    const std::chrono::nanoseconds start = platform::this_thread_cpu_time();
    const auto give_up = std::chrono::steady_clock::now() + 60s;
    volatile unsigned sink = 0;
    while (platform::this_thread_cpu_time() - start < amount) {
        for (unsigned i = 0; i < 100000; ++i)
            sink = sink + i;
        if (std::chrono::steady_clock::now() > give_up)
            return false;
    }
    return true;
}

} // namespace

TEST_CASE("thread time: it grows with this thread's work") {
    const std::chrono::nanoseconds before = platform::this_thread_cpu_time();

    REQUIRE(use_processor(100ms));

    CHECK(platform::this_thread_cpu_time() - before >= 100ms);
}

TEST_CASE("thread time: it stands still while this thread waits and another works") {
    const std::chrono::nanoseconds before = platform::this_thread_cpu_time();
    std::atomic<bool> worked{false};

    std::thread([&] { worked = use_processor(300ms); }).join();

    REQUIRE(worked);
    CHECK(platform::this_thread_cpu_time() - before < 100ms);
}
