#pragma once

#include <chrono>
#include <memory>
#include <optional>
#include <stop_token>

#include "error/result.hpp"
#include "http/body_limit.hpp"
#include "http/request.hpp"
#include "http/response.hpp"
#include "http/response_sink.hpp"

namespace shared::http {

struct ClientOptions {
    bool follow_redirects = true;
    // Limit on establishing a connection (TCP and TLS); the library's own when absent.
    std::optional<std::chrono::milliseconds> connect_timeout;
    // Limit on a whole request, from connecting to the last byte of the body; none when absent.
    // Passing it fails the request with a client error whose timeout flag is set.
    std::optional<std::chrono::milliseconds> timeout;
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
    // BufferSink). Any status is a response; see check_status.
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
    Result<ResponseHead> stream(const Request& request, ResponseSink& sink, const std::stop_token& token) const;

    const ClientOptions& options() const;

private:
    friend class TransferSet;
    explicit Client(std::shared_ptr<detail::ClientState> state) : state_(std::move(state)) {}
    std::shared_ptr<detail::ClientState> state_;
};

}  // namespace shared::http
