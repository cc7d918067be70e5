/*
 * Feeds each outcome into the sliding window and lets every fifth one, success or timeout, move
 * the concurrency limit. The window's statistics matter only for raising it; a timeout verdict
 * cuts it whatever they say.
 */
#include "adaptive_download/concurrency_controller.hpp"

#include <algorithm>

#include "adaptive_download/errors.hpp"
#include "adaptive_download/log.hpp"

namespace shared::adaptive_download {

Status ConcurrencyController::record(bool success, ElapsedMs elapsed_ms) {
    const WindowStats stats = window_.add_and_calculate(success, elapsed_ms);
    if (--evaluation_countdown_ != 0) return {};
    evaluation_countdown_ = kVerdictEvery;
    return judge(success, stats);
}

Status ConcurrencyController::judge(bool success, const WindowStats& stats) {
    const std::uint64_t current = concurrency_;
    std::uint64_t next = current;
    if (success) {
        if (stats.success_rate > kRaiseAboveRate && stats.mean_success_ms < kRaiseBelowMeanMs) {
            next = std::min(current + 1, kMax);
        }
    } else {
        if (current == kMin) {
            ++timeouts_at_min_concurrency_;
            if (timeouts_at_min_concurrency_ >= kTimeoutVerdictsToGiveUp) return AdaptiveDownloadError::ConnectionTimeout;
            kLog.warn("Timeouts at min concurrency: {}", timeouts_at_min_concurrency_);
        }
        // The quarter rounds up, so the cut is at least 1: 10 becomes 7 and 2 becomes 1. At 1 the
        // floor keeps the result from being 0.
        next = std::max(current - (current + 3) / 4, kMin);
    }
    if (next != current) {
        // Runs only on arrival from a higher limit, so each stay at the minimum starts its own
        // count.
        if (next == kMin) timeouts_at_min_concurrency_ = 0;
        concurrency_ = next;
        kLog.debug("New concurrency: {}", next);
    }
    return {};
}

}  // namespace shared::adaptive_download
