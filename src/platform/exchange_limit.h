#pragma once

#include <chrono>
#include <cstdint>
#include <string>

namespace platform {

// The limit on an HTTP exchange as a whole, beside the limit on each single wait. A server that
// trickles bytes just often enough to meet the wait limit must not hold the caller for ever, but a
// large upload or download that keeps moving must not be cut off however long it takes.
//
// So only time without steady progress counts against the limit: every byte moved, in either
// direction, pays for a moment of the exchange's time at the slowest steady rate, and time not paid
// for is charged. Pay earned by a burst is kept for the pauses between bursts (TCP moves data in
// bursts, and a kernel buffer holding the last megabytes of an upload hides a while of progress),
// up to one wait limit; a trickle earns next to nothing, so its time is charged almost in full.
class ExchangeLimit {
public:
    using Clock = std::chrono::steady_clock;

    // About 64 kbit/s: slower than any connection a person posts over, far faster than a trickle.
    static constexpr std::uint64_t slowest_steady_bytes_per_second = 8 * 1024;

    // `limit`: charged time that ends the exchange. `pay_kept`: most pay carried over to later
    // pauses. `request_body_bytes`: the body being sent, to tell which side is slow.
    ExchangeLimit(std::chrono::milliseconds limit, std::chrono::milliseconds pay_kept,
                  std::uint64_t request_body_bytes, Clock::time_point start);

    // The bytes sent and received so far, at `now`. False once the charged time has reached the limit.
    bool observe(Clock::time_point now, std::uint64_t sent, std::uint64_t received);

    std::chrono::microseconds charged() const { return m_charged; }
    // Why the exchange ended, naming the side that was too slow: the server taking the request while
    // the body was still being sent, the server sending its answer after that.
    std::string failure() const;

private:
    std::chrono::milliseconds m_limit;
    std::chrono::microseconds m_pay_kept;
    std::uint64_t m_request_body_bytes;
    Clock::time_point m_last;
    std::uint64_t m_moved = 0;
    std::uint64_t m_sent = 0;
    std::chrono::microseconds m_pay{0};
    std::chrono::microseconds m_charged{0};
};

} // namespace platform
