/*
 * Turns download outcomes into a success rate and a mean duration over a short time window. Each
 * call appends its outcome and adds it to the running totals, then takes expired entries off the
 * front and out of those totals.
 */
#include "adaptive_download/sliding_window.hpp"

namespace shared::adaptive_download {

WindowStats SlidingWindow::add_and_calculate(bool success, ElapsedMs elapsed_ms) {
    entries_.push_back({now_(), elapsed_ms, success});
    ++total_count_;
    if (success) {
        ++success_count_;
        success_ms_sum_ += elapsed_ms;
    }

    const Clock::time_point now = now_();
    while (!entries_.empty()) {
        const Entry& oldest = entries_.front();
        // An entry stamped after `now` counts as 0 seconds old; one exactly two seconds old stays.
        if (oldest.timestamp >= now || now - oldest.timestamp <= kLength) break;
        --total_count_;
        if (oldest.success) {
            --success_count_;
            success_ms_sum_ -= oldest.elapsed_ms;
        }
        entries_.pop_front();
    }

    if (total_count_ == 0) return {};
    const double rate = static_cast<double>(success_count_) / static_cast<double>(total_count_);
    // Failures lower the rate but stay out of the mean: successes of 100 and 300 ms plus one
    // failure give 2/3 and 200.
    const double mean = success_count_ > 0 ? static_cast<double>(success_ms_sum_) / static_cast<double>(success_count_) : 0.0;
    return {rate, mean};
}

}  // namespace shared::adaptive_download
