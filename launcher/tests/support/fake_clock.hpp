#pragma once

#include <chrono>
#include <mutex>
#include <stop_token>
#include <vector>

#include "auth/clock.hpp"

namespace test_support {

// A clock whose sleeps return at once: each records its length and moves the time on by it.
class FakeClock final : public launcher::auth::Clock {
public:
    TimePoint now() const override {
        std::lock_guard lock(mutex_);
        return now_;
    }
    bool sleep_for(std::chrono::milliseconds duration, const std::stop_token& token) const override {
        std::lock_guard lock(mutex_);
        sleeps_.push_back(duration);
        now_ += duration;
        return !token.stop_requested();
    }

    std::vector<std::chrono::milliseconds> sleeps() const {
        std::lock_guard lock(mutex_);
        return sleeps_;
    }

private:
    mutable std::mutex mutex_;
    mutable TimePoint now_{};
    mutable std::vector<std::chrono::milliseconds> sleeps_;
};

}  // namespace test_support
