#pragma once

#include <chrono>

namespace platform {

// Every wait of seconds (probes, polling loops, fixed sleeps) goes through a Clock,
// so tests can pass one that returns at once while the logic stays the real one.
class Clock {
public:
    virtual ~Clock() = default;
    virtual std::chrono::system_clock::time_point now() const = 0;
    virtual void sleep_for(std::chrono::milliseconds duration) = 0;
    // How long to wait for an outside server that is given `limit` to answer (the readiness
    // probes). Real time gives it exactly `limit`; a clock on which time passes only when told
    // may give more, since a server that answers at all is in time by that clock.
    virtual std::chrono::milliseconds answer_limit(std::chrono::milliseconds limit) { return limit; }
};

class SystemClock final : public Clock {
public:
    std::chrono::system_clock::time_point now() const override;
    void sleep_for(std::chrono::milliseconds duration) override;
};

// Whole seconds since 1970-01-01 00:00 UTC, truncated.
long long seconds_since_epoch(const Clock& clock);

} // namespace platform
