#include "thread_reserve.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <semaphore>
#include <system_error>
#include <thread>
#include <utility>

namespace thread_reserve {

namespace {

// Where one parked thread waits for the job a starter leaves it. No lock: a starter on the UI
// thread must never wait for a thread that is waiting for a core.
struct Place {
    enum State : int { free, parked, taken };
    std::atomic<int> state{free};
    std::function<void()> job;
    std::binary_semaphore wake{0};
};

struct Reserve {
    std::array<Place, capacity> places;
    std::atomic<int> wanted{0}; // how many threads to keep parked
    std::atomic<int> coming{0}; // made for the reserve, not parked yet
};

// Never destroyed: parked threads wait in it until the process ends.
Reserve& reserve() {
    static Reserve* const instance = new Reserve;
    return *instance;
}

int count_parked() {
    int count = 0;
    for (const Place& place : reserve().places)
        count += place.state.load(std::memory_order_relaxed) == Place::parked ? 1 : 0;
    return count;
}

// A place to park in, or null when enough threads are parked (or all places are held).
Place* claim_place() {
    Reserve& r = reserve();
    if (count_parked() >= r.wanted.load())
        return nullptr;
    for (Place& place : r.places) {
        int expected = Place::free;
        if (place.state.compare_exchange_strong(expected, Place::parked, std::memory_order_acquire))
            return &place;
    }
    return nullptr;
}

void thread_main(std::function<void()> job, bool made_for_reserve);

// Makes threads until as many as wanted are parked or on their way; a thread the system refuses
// is left for the next top-up.
void top_up() {
    Reserve& r = reserve();
    while (count_parked() + r.coming.load() < r.wanted.load()) {
        ++r.coming;
        try {
            std::thread(thread_main, std::function<void()>(), true).detach();
        } catch (const std::system_error&) {
            --r.coming;
            return;
        }
    }
}

void thread_main(std::function<void()> job, bool made_for_reserve) {
    for (;;) {
        if (job) {
            try {
                job();
            } catch (...) {
            }
            job = nullptr;
        }
        Place* const place = claim_place();
        if (made_for_reserve) {
            // Only now, so that a top-up meanwhile never counts this thread as missing.
            --reserve().coming;
            made_for_reserve = false;
        }
        if (!place)
            return;
        place->wake.acquire();
        job = std::exchange(place->job, nullptr);
        place->state.store(Place::free, std::memory_order_release);
        top_up();
    }
}

} // namespace

bool hand_over(std::function<void()>& job) {
    for (Place& place : reserve().places) {
        int expected = Place::parked;
        if (place.state.compare_exchange_strong(expected, Place::taken, std::memory_order_acquire)) {
            place.job = std::move(job);
            place.wake.release();
            return true;
        }
    }
    return false;
}

void start_thread(std::function<void()> job) {
    std::thread(thread_main, std::move(job), false).detach();
}

void keep_ready(int count) {
    reserve().wanted = std::clamp(count, 0, capacity);
    // Threads beyond the count are woken without a job, and end.
    std::function<void()> nothing;
    while (count_parked() > reserve().wanted.load() && hand_over(nothing)) {
    }
    top_up();
}

int parked() {
    return count_parked();
}

} // namespace thread_reserve
