#pragma once

// A minimal HTTP/1 listener on the loopback interface for a browser's sign-in redirect: one
// request per connection, a head-only reply, then the connection closes. Every connection that
// is open is read at once, so neither a silent local program nor a browser's idle pre-connected
// sockets can hold the redirect back. Every wait honours the stop token; sockets are closed with
// their owners.

#include <chrono>
#include <cstdint>
#include <optional>
#include <stop_token>
#include <string>
#include <vector>

#include "auth/elyby/request_head.hpp"
#include "error/result.hpp"
#include "files/file_descriptor.hpp"

namespace launcher::auth::elyby {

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

    // Sends the reply as far as the peer takes it within `limit`; a peer that has gone is no failure.
    void send(const Reply& reply, std::chrono::milliseconds limit, const std::stop_token& token);

private:
    shared::files::FileDescriptor socket_;
};

// A connection whose request head has arrived (or cannot be one), to be answered.
struct IncomingRequest {
    LoopbackConnection connection;
    ParsedRequest request;
};

class LoopbackListener {
public:
    // Connections read at once; when one more arrives, the one open longest is dropped.
    static constexpr std::size_t kMaxOpenConnections = 64;

    // Listens on 127.0.0.1 on a port the system picks and, when the host has IPv6, on the same
    // port of ::1, so that no other program can take "localhost" on that port there.
    static shared::Result<LoopbackListener> bind();

    std::uint16_t port() const { return port_; }

    // The next request to answer, read from every open connection at once. A connection that
    // closes, or whose head has not arrived within `per_connection` of its arrival, is dropped
    // without a reply; connections still being read stay open for the next call. Nothing once
    // `deadline` has passed.
    shared::Result<std::optional<IncomingRequest>> next_request(std::chrono::steady_clock::time_point deadline,
                                                                std::chrono::milliseconds per_connection,
                                                                const std::stop_token& token);

private:
    struct Pending {
        shared::files::FileDescriptor socket;
        RequestHeadReader reader;
        std::chrono::steady_clock::time_point deadline;
        bool gone = false;  // closed by the peer
    };

    LoopbackListener(std::vector<shared::files::FileDescriptor> sockets, std::uint16_t port)
        : sockets_(std::move(sockets)), port_(port) {}

    // Takes the connections waiting on `socket`, each to be read until `deadline`; the ones open
    // longest make room.
    shared::Status accept_waiting(int socket, std::chrono::steady_clock::time_point deadline);

    std::vector<shared::files::FileDescriptor> sockets_;  // listening
    std::uint16_t port_;
    std::vector<Pending> pending_;  // oldest first
};

}  // namespace launcher::auth::elyby
