/*
 * Holds a request to its time limits and words the error when one is passed. request_sent and
 * received move the stall deadline and feed the low-speed window, passed reports the limit that
 * was exceeded, and next_check gives the moment to look again. Call passed before next_window:
 * restarting a window that has run out discards the count by which it would be judged.
 */
#include "http/transfer_clock.hpp"

#include <algorithm>

#include <fmt/format.h>

#include "utils/quote_debug.hpp"

namespace shared::http {

// Every limit gives kind Connect with the timeout flag, even when part of the body had arrived;
// the TimeLimit in the cause tells them apart.
Error out_of_time(const std::string& url, TimeLimit limit, std::string detail) {
    return Error::http({.kind = HttpErrorKind::Connect, .timeout = true, .status = std::nullopt, .url = url},
                       fmt::format("error sending request for url ({})", utils::excerpt(url)))
        .caused_by(Error(limit, fmt::format("{}: {}", error_message(limit), detail)));
}

namespace detail {

namespace {

long long whole_ms(std::chrono::nanoseconds duration) { return std::chrono::duration_cast<std::chrono::milliseconds>(duration).count(); }

}  // namespace

void TransferClock::request_sent(Clock::time_point now) {
    // A later call, as for a redirect, keeps the running window and only renews the stall
    // deadline.
    if (!window_start_) {
        window_start_ = now;
        bytes_at_window_start_ = bytes_;
    }
    if (limits_.stall) stall_end_ = now + *limits_.stall;
}

void TransferClock::received(std::uint64_t bytes, Clock::time_point now) {
    bytes_ += bytes;
    if (limits_.stall) stall_end_ = now + *limits_.stall;
}

std::optional<TimeLimit> TransferClock::passed(Clock::time_point now) const {
    // If several limits have passed at once, the whole-request limit is the one reported.
    if (whole_request_end_ && now >= *whole_request_end_) return TimeLimit::WholeRequest;
    if (stall_end_ && now >= *stall_end_) return TimeLimit::Stall;
    if (window_start_ && now - *window_start_ >= limits_.low_speed.time) {
        // Over the window as it really ran, which may be a little longer than its length.
        const double seconds = std::chrono::duration<double>(now - *window_start_).count();
        const auto sent = static_cast<double>(bytes_ - bytes_at_window_start_);
        // With a floor of 100 bytes a second and a window checked after 10.5 s, 1049 bytes fail
        // and 1050 pass.
        if (sent < static_cast<double>(limits_.low_speed.bytes_per_second) * seconds) return TimeLimit::LowSpeed;
    }
    return std::nullopt;
}

void TransferClock::next_window(Clock::time_point now) {
    if (!window_start_ || now - *window_start_ < limits_.low_speed.time) return;
    // Starts at `now`, not at the old window's end, so a late check still leaves the next window
    // its full length.
    window_start_ = now;
    bytes_at_window_start_ = bytes_;
}

std::optional<Clock::time_point> TransferClock::next_check() const {
    std::optional<Clock::time_point> first;
    const auto consider = [&first](std::optional<Clock::time_point> moment) {
        if (moment) first = first ? std::min(*first, *moment) : *moment;
    };
    consider(whole_request_end_);
    consider(stall_end_);
    if (window_start_) consider(*window_start_ + limits_.low_speed.time);
    return first;
}

// The stall and whole-request cases dereference their optional limits, so `limit` must be one that
// is set in limits_.
Error TransferClock::failure(TimeLimit limit, const std::string& url) const {
    switch (limit) {
        case TimeLimit::WholeRequest:
            return out_of_time(url, limit, fmt::format("longer than {} ms", whole_ms(*limits_.whole_request)));
        case TimeLimit::Stall: return out_of_time(url, limit, fmt::format("nothing for {} ms", whole_ms(*limits_.stall)));
        case TimeLimit::LowSpeed:
            return out_of_time(url, limit,
                               fmt::format("less than {} bytes a second over {} ms", limits_.low_speed.bytes_per_second,
                                           whole_ms(limits_.low_speed.time)));
        case TimeLimit::Connect: break;
    }
    return out_of_time(url, limit, "");
}

}  // namespace detail

}  // namespace shared::http
