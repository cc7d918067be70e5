#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <stop_token>

#include "error/result.hpp"
#include "http/body_limit.hpp"
#include "http/request.hpp"
#include "http/response.hpp"
#include "http/response_sink.hpp"

namespace shared::http {

// A request stalls when its peer sends fewer than `bytes_per_second` on average over `time`
// (counted from the moment the first request goes out, window after window, across redirects): a
// service that accepts and never answers, or trickles a body, must not hold a screen for good.
// The floor is one no working connection stays under for a whole window.
struct LowSpeedLimit {
    std::uint64_t bytes_per_second;
    std::chrono::milliseconds time;
};

// The limits every request gets unless its caller sets others: the build settings (a test build
// takes them from its environment, so tests can make them short).
std::chrono::milliseconds default_connect_timeout();
LowSpeedLimit default_low_speed_limit();

// The longest a whole request for a reply of this kind may take, from its start to the last byte;
// none for ReplyTime::FloorOnly. Build settings too.
std::optional<std::chrono::milliseconds> whole_request_limit(ReplyTime time);

struct ClientOptions {
    bool follow_redirects = true;
    // Limit on establishing a connection (TCP and TLS). Passing it fails the request as a failed
    // connection whose timeout flag is set.
    std::chrono::milliseconds connect_timeout = default_connect_timeout();
    // Passing it fails the request the same way: as a connection that timed out, so that callers
    // take the path they take when the service cannot be reached.
    LowSpeedLimit low_speed = default_low_speed_limit();
};

namespace detail {
struct ClientState;
}

// An HTTP client: HTTP/1.1 and HTTP/2 over http and https only (also after redirects), proxies
// from the environment, gzip and deflate decoding. Copies share one pool of connections; calls
// from several threads at once are fine. Every wait honours the stop token and ends with
// RuntimeError::Cancelled when it stops. Failures are Error::http values (see HttpErrorKind).
class Client {
public:
    static Result<Client> create(ClientOptions options = {});

    // Sends the request and reads the whole body, failing once it would pass `limit` (see
    // BufferSink) or once the request takes longer than the whole-request limit of the limit's
    // kind (as a connection that timed out). Any status is a response; see check_status.
    Result<Response> send(const Request& request, BodyLimit limit, const std::stop_token& token) const;
    Result<Response> get(std::string url, BodyLimit limit, const std::stop_token& token) const {
        return send(Request::get(std::move(url)), limit, token);
    }

    // Sends the request and reads the whole body of a response whose status is below 400, within
    // `limit`. A status from 400 to 599 (other than `except_status`) fails with the status error as
    // soon as the head arrives, without reading the body.
    Result<Response> send_checked(const Request& request, BodyLimit limit, const std::stop_token& token,
                                  std::optional<long> except_status = std::nullopt) const;

    // Sends the request and hands the response to `sink` as it arrives, never holding the body.
    // Only the connect and low-speed limits bound it: a slow but working link finishes.
    Result<ResponseHead> stream(const Request& request, ResponseSink& sink, const std::stop_token& token) const;

    const ClientOptions& options() const;

private:
    friend class TransferSet;
    explicit Client(std::shared_ptr<detail::ClientState> state) : state_(std::move(state)) {}
    std::shared_ptr<detail::ClientState> state_;
};

}  // namespace shared::http
