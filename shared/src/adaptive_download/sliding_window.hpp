#pragma once

#include <chrono>
#include <cstdint>
#include <deque>
#include <functional>
#include <utility>

namespace shared::adaptive_download {

using Clock = std::chrono::steady_clock;
// Reads the monotonic clock; tests pass their own.
using ClockSource = std::function<Clock::time_point()>;
// Whole milliseconds of one download.
using ElapsedMs = unsigned __int128;

struct WindowStats {
    double success_rate = 1.0;
    double mean_success_ms = 0.0;
};

// The outcomes of the last two seconds of one batch, with running totals that always equal what
// the queue holds, so recording an outcome costs constant time besides dropping expired entries.
class SlidingWindow {
public:
    static constexpr std::chrono::seconds kLength{2};

    explicit SlidingWindow(ClockSource now = Clock::now) : now_(std::move(now)) {}

    // Records one outcome (elapsed 0 for a timeout), drops entries more than two seconds old and
    // returns the success rate and the mean duration of the successes: (1.0, 0.0) when empty.
    WindowStats add_and_calculate(bool success, ElapsedMs elapsed_ms);

    std::uint64_t total_count() const { return total_count_; }
    std::uint64_t success_count() const { return success_count_; }
    ElapsedMs success_ms_sum() const { return success_ms_sum_; }

private:
    struct Entry {
        Clock::time_point timestamp;
        ElapsedMs elapsed_ms;
        bool success;
    };

    ClockSource now_;
    std::deque<Entry> entries_;
    ElapsedMs success_ms_sum_ = 0;
    std::uint64_t total_count_ = 0;
    std::uint64_t success_count_ = 0;
};

}  // namespace shared::adaptive_download
