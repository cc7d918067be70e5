#pragma once

#include <chrono>
#include <memory>
#include <stop_token>

namespace launcher::auth {

// The time source of the sign-ins' polling waits; tests pass one that only counts.
class Clock {
public:
    using TimePoint = std::chrono::steady_clock::time_point;

    virtual ~Clock() = default;
    virtual TimePoint now() const = 0;
    // Waits `duration` unless `token` stops first; false when it stopped.
    virtual bool sleep_for(std::chrono::milliseconds duration, const std::stop_token& token) const = 0;
};

// The monotonic clock and real, cancellable sleeps.
std::shared_ptr<const Clock> system_clock();

}  // namespace launcher::auth
