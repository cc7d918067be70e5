#pragma once

#include <cstdint>

#include "adaptive_download/sliding_window.hpp"
#include "error/result.hpp"

namespace shared::adaptive_download {

// How many downloads of one batch may run at once, judged from the outcomes of completed
// attempts: every fifth completion is a verdict on that completion alone (the others count only
// through the sliding window). A quick and reliable success raises the limit by one, a timeout
// cuts it by a quarter (rounded up); the second timeout verdict within one stay at 1 gives up.
class ConcurrencyController {
public:
    static constexpr std::uint64_t kInitial = 4;
    static constexpr std::uint64_t kMax = 50;
    static constexpr std::uint64_t kMin = 1;
    static constexpr unsigned kVerdictEvery = 5;
    static constexpr double kRaiseAboveRate = 0.9;
    static constexpr double kRaiseBelowMeanMs = 2000.0;
    static constexpr unsigned kTimeoutVerdictsToGiveUp = 2;

    explicit ConcurrencyController(ClockSource now = Clock::now) : window_(std::move(now)) {}

    std::uint64_t concurrency() const { return concurrency_; }

    void record_success(ElapsedMs elapsed_ms) { (void)record(true, elapsed_ms); }
    // Fails with AdaptiveDownloadError::ConnectionTimeout when the batch must give up.
    Status record_timeout() { return record(false, 0); }

private:
    Status record(bool success, ElapsedMs elapsed_ms);
    Status judge(bool success, const WindowStats& stats);

    SlidingWindow window_;
    std::uint64_t concurrency_ = kInitial;
    unsigned evaluation_countdown_ = kVerdictEvery;
    unsigned timeouts_at_min_concurrency_ = 0;
};

}  // namespace shared::adaptive_download
