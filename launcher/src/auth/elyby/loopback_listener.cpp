#include "auth/elyby/loopback_listener.hpp"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>

#include <algorithm>
#include <array>
#include <cerrno>

#include <boost/asio/buffer.hpp>
#include <boost/beast/http/empty_body.hpp>
#include <boost/beast/http/error.hpp>
#include <boost/beast/http/parser.hpp>
#include <fmt/format.h>

#include "runtime/cancelled.hpp"

namespace launcher::auth::elyby {

namespace {

using Clock = std::chrono::steady_clock;
using shared::Error;
using shared::Result;
namespace http = boost::beast::http;

// The longest time between two looks at the stop token.
constexpr std::chrono::milliseconds kTokenInterval{100};
// A redirect's head is small; anything larger is no redirect.
constexpr std::size_t kMaxHeadSize = 16 * 1024;

enum class Readiness { Ready, Expired };

// Waits until `fd` is ready for `events`, `deadline` passes or `token` stops.
Result<Readiness> wait_ready(int fd, short events, Clock::time_point deadline, const std::stop_token& token) {
    for (;;) {
        if (token.stop_requested()) return shared::runtime::RuntimeError::Cancelled;
        const auto now = Clock::now();
        if (now >= deadline) return Readiness::Expired;
        const auto slice = std::min(kTokenInterval, std::chrono::ceil<std::chrono::milliseconds>(deadline - now));
        pollfd entry{.fd = fd, .events = events, .revents = 0};
        const int ready = ::poll(&entry, 1, static_cast<int>(slice.count()));
        if (ready < 0 && errno != EINTR) return Error::from_errno(errno);
        if (ready > 0) return Readiness::Ready;
    }
}

std::string_view reason_phrase(int status) {
    switch (status) {
        case 200: return "OK";
        case 302: return "Found";
        case 400: return "Bad Request";
        case 500: return "Internal Server Error";
        default: return "Unknown";
    }
}

}  // namespace

std::string Reply::serialize() const {
    std::string text = fmt::format("HTTP/1.1 {} {}\r\n", status, reason_phrase(status));
    if (location) text += fmt::format("Location: {}\r\n", *location);
    text += fmt::format("Content-Length: {}\r\nConnection: close\r\n\r\n", body.size());
    text += body;
    return text;
}

Result<ReadRequest> LoopbackConnection::read_request(std::chrono::milliseconds limit, const std::stop_token& token) {
    const auto deadline = Clock::now() + limit;
    http::request_parser<http::empty_body> parser;
    parser.header_limit(kMaxHeadSize);
    std::string received;
    std::array<char, 4096> chunk{};
    for (;;) {
        const Readiness readiness = TRY(wait_ready(socket_.get(), POLLIN, deadline, token));
        if (readiness == Readiness::Expired) return ReadRequest(NoRequest{});
        const ssize_t count = ::recv(socket_.get(), chunk.data(), chunk.size(), 0);
        if (count < 0 && (errno == EINTR || errno == EAGAIN)) continue;
        if (count <= 0) return ReadRequest(NoRequest{});  // closed, or reset by the peer
        received.append(chunk.data(), static_cast<std::size_t>(count));

        // The parser takes the head only once it is complete; until then it asks for more.
        boost::system::error_code error;
        received.erase(0, parser.put(boost::asio::buffer(received), error));
        if (!parser.is_header_done()) {
            if (error == http::error::need_more) continue;
            return ReadRequest(MalformedRequest{});
        }
        const auto& head = parser.get();
        return ReadRequest(RedirectRequest{.method = std::string(head.method_string()), .target = std::string(head.target())});
    }
}

void LoopbackConnection::send(const Reply& reply, std::chrono::milliseconds limit, const std::stop_token& token) {
    const std::string bytes = reply.serialize();
    const auto deadline = Clock::now() + limit;
    std::size_t sent = 0;
    while (sent < bytes.size()) {
        // MSG_NOSIGNAL: a browser that has gone must not raise SIGPIPE.
        const ssize_t count = ::send(socket_.get(), bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
        if (count > 0) {
            sent += static_cast<std::size_t>(count);
            continue;
        }
        if (count < 0 && errno == EINTR) continue;
        if (count < 0 && errno == EAGAIN) {
            auto ready = wait_ready(socket_.get(), POLLOUT, deadline, token);
            if (ready && *ready == Readiness::Ready) continue;
        }
        return;
    }
    ::shutdown(socket_.get(), SHUT_WR);
}

Result<LoopbackListener> LoopbackListener::bind() {
    shared::files::FileDescriptor socket(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
    if (!socket.valid()) return Error::system("Failed to open the sign-in listener", std::error_code(errno, std::generic_category()));
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = 0;
    socklen_t length = sizeof(address);
    if (::bind(socket.get(), reinterpret_cast<const sockaddr*>(&address), length) != 0 || ::listen(socket.get(), 16) != 0) {
        return Error::system("Failed to open the sign-in listener", std::error_code(errno, std::generic_category()));
    }
    if (::getsockname(socket.get(), reinterpret_cast<sockaddr*>(&address), &length) != 0) {
        return Error::system("Failed to read the sign-in listener's port", std::error_code(errno, std::generic_category()));
    }
    return LoopbackListener(std::move(socket), ntohs(address.sin_port));
}

Result<std::optional<LoopbackConnection>> LoopbackListener::accept_until(Clock::time_point deadline, const std::stop_token& token) {
    for (;;) {
        const Readiness readiness = TRY(wait_ready(socket_.get(), POLLIN, deadline, token));
        if (readiness == Readiness::Expired) return std::optional<LoopbackConnection>();
        const int connection = ::accept4(socket_.get(), nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
        if (connection >= 0) return std::optional<LoopbackConnection>(LoopbackConnection(shared::files::FileDescriptor(connection)));
        // A connection that went away before it was taken is no failure of the listener.
        if (errno == EINTR || errno == EAGAIN || errno == ECONNABORTED) continue;
        return Error::system("Failed to accept a sign-in connection", std::error_code(errno, std::generic_category()));
    }
}

}  // namespace launcher::auth::elyby
