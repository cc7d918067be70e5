#pragma once

// When a transfer has run out of time. Every limit of one request in time is here, each with its
// own cause in the failure:
//
// - TimeLimit::Connect: a connection (the first, or one a redirect needs) is not established
//   within ClientOptions::connect_timeout. libcurl enforces it while it connects.
// - TimeLimit::Stall: nothing arrives within TransferOptions::stall_timeout, waiting for the head
//   once the request has gone out and for each later header line or chunk once the sink has taken
//   the one before.
// - TimeLimit::LowSpeed: the peer sends less than ClientOptions::low_speed over a window. The
//   windows follow each other from the first request on, across redirects, so a peer cannot start
//   them afresh by redirecting.
// - TimeLimit::WholeRequest: the request has not ended within TransferOptions::time_limit, counted
//   from its start (or from TransferOptions::counted_from).
//
// Each fails the request as a connection that timed out (HttpErrorKind::Connect with the timeout
// flag set), so that every caller takes the path it takes when the service cannot be reached; the
// TimeLimit in the cause chain says which limit it was.

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "error/error.hpp"
#include "http/client.hpp"

namespace shared::http {

enum class TimeLimit { Connect, Stall, LowSpeed, WholeRequest };

constexpr std::string_view error_message(TimeLimit limit) {
    switch (limit) {
        case TimeLimit::Connect: return "The connection was not established in time";
        case TimeLimit::Stall: return "Nothing arrived in time";
        case TimeLimit::LowSpeed: return "The peer sent too little";
        case TimeLimit::WholeRequest: return "The request took longer than its limit";
    }
    return "";
}

// The failure of a request that ran out of time: `detail` says by how much.
Error out_of_time(const std::string& url, TimeLimit limit, std::string detail);

namespace detail {

using Clock = std::chrono::steady_clock;

// The limits of one transfer that the transfer set keeps itself (the connect limit is libcurl's).
struct TimeLimits {
    LowSpeedLimit low_speed;
    std::optional<std::chrono::milliseconds> stall;
    std::optional<std::chrono::milliseconds> whole_request;
    Clock::time_point counted_from;  // where the whole request's time starts
};

// The clock of one transfer: told what happens, it says whether a limit has passed.
class TransferClock {
public:
    explicit TransferClock(TimeLimits limits) : limits_(limits) {
        if (limits_.whole_request) whole_request_end_ = limits_.counted_from + *limits_.whole_request;
    }

    // A request goes out (the first, or one after a redirect). The first starts the low-speed
    // windows; each starts the wait for the head.
    void request_sent(Clock::time_point now);
    // Header lines or a body chunk the sink has taken.
    void received(std::uint64_t bytes, Clock::time_point now);

    // The limit that has passed at `now`, if any. It only looks.
    std::optional<TimeLimit> passed(Clock::time_point now) const;
    // Starts the next low-speed window when the current one has run its length; call it after
    // passed() found nothing.
    void next_window(Clock::time_point now);
    // The first moment at which passed() may find a limit passed.
    std::optional<Clock::time_point> next_check() const;

    // The failure for a limit passed(), with its figures.
    Error failure(TimeLimit limit, const std::string& url) const;

private:
    TimeLimits limits_;
    std::optional<Clock::time_point> whole_request_end_;
    std::optional<Clock::time_point> stall_end_;
    std::optional<Clock::time_point> window_start_;  // once the first request has gone out
    std::uint64_t bytes_ = 0;
    std::uint64_t bytes_at_window_start_ = 0;
};

}  // namespace detail

}  // namespace shared::http
