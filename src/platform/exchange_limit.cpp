/*
 * Keeps an account of time: bytes moved earn pay, elapsed time spends it, and what is not covered
 * is charged. observe() takes running totals, not differences, and works out the step since the
 * previous call itself.
 */
#include "exchange_limit.h"

#include <algorithm>

namespace platform {

ExchangeLimit::ExchangeLimit(std::chrono::milliseconds limit, std::chrono::milliseconds pay_kept,
                             std::uint64_t request_body_bytes, Clock::time_point start)
    : m_limit(limit), m_pay_kept(pay_kept), m_request_body_bytes(request_body_bytes), m_last(start) {}

bool ExchangeLimit::observe(Clock::time_point now, std::uint64_t sent, std::uint64_t received) {
    using std::chrono::microseconds;
    const microseconds elapsed =
        std::max(microseconds(0), std::chrono::duration_cast<microseconds>(now - m_last));
    m_last = std::max(m_last, now);

    const std::uint64_t moved = sent + received;
    // Totals that fall back earn nothing until they pass their old maximum, and the subtraction
    // cannot wrap below zero.
    const std::uint64_t new_bytes = moved > m_moved ? moved - m_moved : 0;
    m_moved = std::max(m_moved, moved);
    m_sent = std::max(m_sent, sent);

    // Capped before the conversion, so a huge burst cannot overflow the count of microseconds.
    const std::uint64_t most_bytes =
        std::uint64_t(m_pay_kept.count() + elapsed.count()) * slowest_steady_bytes_per_second / 1'000'000 + 1;
    // At 8192 bytes a second, 4096 new bytes earn 500 ms: after a 50 ms step 50 ms are paid and up
    // to 450 ms kept. One byte in a second earns 122 microseconds, so 999,878 are charged.
    const auto earned =
        microseconds(std::min(new_bytes, most_bytes) * 1'000'000 / slowest_steady_bytes_per_second);
    const microseconds available = m_pay + earned;
    const microseconds paid = std::min(available, elapsed);
    m_charged += elapsed - paid;
    m_pay = std::min(available - paid, m_pay_kept);
    return m_charged < m_limit;
}

std::string ExchangeLimit::failure() const {
    const std::string head = "Operation timed out after " + std::to_string(m_limit.count()) +
                             " milliseconds in all without steady progress, ";
    if (m_sent < m_request_body_bytes)
        return head + "the server taking the request too slowly";
    return head + "the server sending too slowly";
}

} // namespace platform
