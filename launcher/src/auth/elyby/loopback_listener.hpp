#pragma once

// A minimal HTTP/1 listener on the loopback interface for a browser's sign-in redirect: one
// connection at a time, one request per connection, a head-only reply, then the connection
// closes. Every wait honours the stop token; sockets are closed with their owners.

#include <chrono>
#include <cstdint>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>
#include <variant>

#include "error/result.hpp"
#include "files/file_descriptor.hpp"

namespace launcher::auth::elyby {

// The request line of a redirect.
struct RedirectRequest {
    std::string method;
    std::string target;  // path and query, as sent
};

// A request that is not HTTP/1 (or whose head is too large).
struct MalformedRequest {};

// The peer closed the connection, or sent nothing whole within the limit.
struct NoRequest {};

using ReadRequest = std::variant<RedirectRequest, MalformedRequest, NoRequest>;

struct Reply {
    int status = 200;
    std::optional<std::string> location;
    std::string body;

    // "HTTP/1.1 <status> <reason>", the location, the length, "Connection: close", the body.
    std::string serialize() const;
};

class LoopbackConnection {
public:
    explicit LoopbackConnection(shared::files::FileDescriptor socket) : socket_(std::move(socket)) {}

    // Reads the head of one request; gives up with NoRequest once `limit` has passed.
    shared::Result<ReadRequest> read_request(std::chrono::milliseconds limit, const std::stop_token& token);
    // Sends the reply as far as the peer takes it within `limit`; a peer that has gone is no failure.
    void send(const Reply& reply, std::chrono::milliseconds limit, const std::stop_token& token);

private:
    shared::files::FileDescriptor socket_;
};

class LoopbackListener {
public:
    // Listens on 127.0.0.1 on a port the system picks.
    static shared::Result<LoopbackListener> bind();

    std::uint16_t port() const { return port_; }

    // The next connection, or nothing once `deadline` has passed.
    shared::Result<std::optional<LoopbackConnection>> accept_until(std::chrono::steady_clock::time_point deadline,
                                                                   const std::stop_token& token);

private:
    LoopbackListener(shared::files::FileDescriptor socket, std::uint16_t port) : socket_(std::move(socket)), port_(port) {}

    shared::files::FileDescriptor socket_;
    std::uint16_t port_;
};

}  // namespace launcher::auth::elyby
