/*
 * Receives HTTP requests on the loopback addresses with non-blocking sockets polled from the
 * calling thread. bind opens the port; next_request then alternates between reading open
 * connections and accepting new ones, and hands over a connection as soon as its request is
 * parsed. The caller replies through LoopbackConnection::send. Unfinished connections stay in
 * pending_ between calls, each with its own deadline, so a silent one does not hold up the others.
 * Polls last about 100 ms at most, so that a stop is noticed.
 */
#include "auth/elyby/loopback_listener.hpp"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>

#include <algorithm>
#include <array>
#include <cerrno>

#include <fmt/format.h>

#include "runtime/cancelled.hpp"

namespace launcher::auth::elyby {

namespace {

using Clock = std::chrono::steady_clock;
using shared::Error;
using shared::Result;
using shared::Status;
using shared::files::FileDescriptor;

// The longest time between two looks at the stop token.
constexpr std::chrono::milliseconds kTokenInterval{100};
// Ports tried before giving up when the one picked for 127.0.0.1 is taken on ::1.
constexpr int kPortAttempts = 16;

// Reads errno, so it has to come right after the failing call or after errno has been set again.
Error socket_error(std::string_view what) { return Error::system(std::string(what), std::error_code(errno, std::generic_category())); }

enum class Readiness { Ready, Expired };

// Waits until `fd` is ready for `events`, `deadline` passes or `token` stops.
Result<Readiness> wait_ready(int fd, short events, Clock::time_point deadline, const std::stop_token& token) {
    for (;;) {
        if (token.stop_requested()) return shared::runtime::RuntimeError::Cancelled;
        const auto now = Clock::now();
        if (now >= deadline) return Readiness::Expired;
        // Rounded up, because 0.4 ms cut down to 0 would make poll return at once and the loop
        // spin until the deadline. With 250 ms left, the slices are about 100, 100 and 50.
        const auto slice = std::min(kTokenInterval, std::chrono::ceil<std::chrono::milliseconds>(deadline - now));
        pollfd entry{.fd = fd, .events = events, .revents = 0};
        const int ready = ::poll(&entry, 1, static_cast<int>(slice.count()));
        if (ready < 0 && errno != EINTR) return Error::from_errno(errno);
        // poll also reports errors and hang-ups as ready; the caller learns of them from its next
        // socket call. A timeout or an interrupted poll goes round to check the token and the
        // deadline again.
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

// A listening socket on `address`; the open socket and the bind's errno (0 when bound).
template <class Address>
Result<std::pair<FileDescriptor, int>> listen_on(const Address& address, int family) {
    // accept_waiting accepts until it gets EAGAIN; a blocking socket would hang there once the
    // queue was empty.
    FileDescriptor socket(::socket(family, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
    // Handed back as a number and not as an Error, so that listen_on_ipv6_loopback can recognise a
    // host without IPv6.
    if (!socket.valid()) return std::pair(std::move(socket), errno);
    if (family == AF_INET6) {
        // Keeps this socket to IPv6, as IPv4 has a socket of its own on the same port number.
        const int only_v6 = 1;
        ::setsockopt(socket.get(), IPPROTO_IPV6, IPV6_V6ONLY, &only_v6, sizeof only_v6);
    }
    if (::bind(socket.get(), reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) return std::pair(std::move(socket), errno);
    if (::listen(socket.get(), SOMAXCONN) != 0) return socket_error("Failed to open the sign-in listener");
    return std::pair(std::move(socket), 0);
}

// The IPv6 loopback socket on `port`: nothing when the host has no IPv6, EADDRINUSE when another
// program holds that port there.
Result<std::optional<FileDescriptor>> listen_on_ipv6_loopback(std::uint16_t port) {
    sockaddr_in6 address{};
    address.sin6_family = AF_INET6;
    address.sin6_addr = in6addr_loopback;
    address.sin6_port = htons(port);
    auto [socket, failure] = TRY(listen_on(address, AF_INET6));
    if (failure == 0) return std::optional(std::move(socket));
    // EAFNOSUPPORT means the system has no IPv6 sockets, EADDRNOTAVAIL that ::1 is not configured.
    if (failure == EAFNOSUPPORT || failure == EADDRNOTAVAIL) return std::optional<FileDescriptor>();
    // Calls made since the bind may have changed errno. Setting it again gives the error the code
    // by which bind recognises a taken port.
    errno = failure;
    return socket_error("Failed to open the sign-in listener on ::1");
}

}  // namespace

std::string Reply::serialize() const {
    std::string text = fmt::format("HTTP/1.1 {} {}\r\n", status, reason_phrase(status));
    if (location) text += fmt::format("Location: {}\r\n", *location);
    // The length counts the bytes of the body, and the empty line after the headers marks where it
    // begins.
    text += fmt::format("Content-Length: {}\r\nConnection: close\r\n\r\n", body.size());
    text += body;
    return text;
}

// Returns nothing: a reply that cannot be delivered is dropped and does not change the outcome of
// the sign-in. The limit covers the whole reply, not each piece of it.
void LoopbackConnection::send(const Reply& reply, std::chrono::milliseconds limit, const std::stop_token& token) {
    const std::string bytes = reply.serialize();
    const auto deadline = Clock::now() + limit;
    std::size_t sent = 0;
    while (sent < bytes.size()) {
        // MSG_NOSIGNAL: a browser that has gone must not raise SIGPIPE.
        const ssize_t count = ::send(socket_.get(), bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
        // The kernel may take only part: if 4096 of 10000 bytes went out, the next call starts at
        // offset 4096 with 5904 left.
        if (count > 0) {
            sent += static_cast<std::size_t>(count);
            continue;
        }
        if (count < 0 && errno == EINTR) continue;
        if (count < 0 && errno == EAGAIN) {
            auto ready = wait_ready(socket_.get(), POLLOUT, deadline, token);
            // An expired, stopped or failed wait falls through to the return below.
            if (ready && *ready == Readiness::Ready) continue;
        }
        return;
    }
    ::shutdown(socket_.get(), SHUT_WR);
}

Result<LoopbackListener> LoopbackListener::bind() {
    for (int attempt = 0; attempt < kPortAttempts; ++attempt) {
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        address.sin_port = 0;
        auto [ipv4, failure] = TRY(listen_on(address, AF_INET));
        if (failure != 0) {
            errno = failure;
            return socket_error("Failed to open the sign-in listener");
        }
        socklen_t length = sizeof(address);
        // Replaces the 0 in the address with the port that was assigned, in network byte order.
        if (::getsockname(ipv4.get(), reinterpret_cast<sockaddr*>(&address), &length) != 0) {
            return socket_error("Failed to read the sign-in listener's port");
        }
        const std::uint16_t port = ntohs(address.sin_port);

        std::vector<FileDescriptor> sockets;
        sockets.push_back(std::move(ipv4));
        auto ipv6 = listen_on_ipv6_loopback(port);
        if (!ipv6 && ipv6.error().system_code() == std::make_error_code(std::errc::address_in_use)) continue;  // another port
        if (!ipv6) return std::move(ipv6).error();
        // A host without IPv6 is served by the IPv4 socket alone.
        if (*ipv6) sockets.push_back(std::move(**ipv6));
        return LoopbackListener(std::move(sockets), port);
    }
    return Error("Failed to open the sign-in listener: no port was free on both loopback addresses");
}

// Empties the queue of one listening socket; EAGAIN is the normal end and means that nobody else
// is waiting.
Status LoopbackListener::accept_waiting(int socket, Clock::time_point deadline) {
    for (;;) {
        const int connection = ::accept4(socket, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
        if (connection < 0) {
            // A connection that went away before it was taken is no failure of the listener.
            if (errno == EINTR || errno == ECONNABORTED) continue;
            if (errno == EAGAIN) return {};
            return socket_error("Failed to accept a sign-in connection");
        }
        // New connections go to the back, so the front is the oldest. Dropping it keeps the number
        // of open connections at the limit and still gives the newcomer a place.
        if (pending_.size() >= kMaxOpenConnections) pending_.erase(pending_.begin());
        pending_.push_back(Pending{.socket = FileDescriptor(connection), .reader = {}, .deadline = deadline});
    }
}

Result<std::optional<IncomingRequest>> LoopbackListener::next_request(Clock::time_point deadline, std::chrono::milliseconds per_connection,
                                                                      const std::stop_token& token) {
    std::vector<pollfd> watched;
    for (;;) {
        if (token.stop_requested()) return shared::runtime::RuntimeError::Cancelled;
        const auto now = Clock::now();
        if (now >= deadline) return std::optional<IncomingRequest>();
        // Done before the poll list is built, so that entry first_pending + i of `watched` belongs
        // to pending_[i] for the whole round.
        std::erase_if(pending_, [&](const Pending& p) { return p.gone || p.deadline <= now; });

        auto wake = std::min(deadline, now + kTokenInterval);
        watched.clear();
        for (const FileDescriptor& socket : sockets_) watched.push_back({.fd = socket.get(), .events = POLLIN, .revents = 0});
        for (const Pending& p : pending_) {
            watched.push_back({.fd = p.socket.get(), .events = POLLIN, .revents = 0});
            // Shortens the wait to the nearest deadline: a connection with 30 ms left makes poll
            // return after about 30 and not 100, and the next round removes it.
            wake = std::min(wake, p.deadline);
        }
        const auto timeout = std::chrono::ceil<std::chrono::milliseconds>(wake - now);
        if (::poll(watched.data(), watched.size(), static_cast<int>(timeout.count())) < 0) {
            if (errno == EINTR) continue;
            return Error::from_errno(errno);
        }

        // What has arrived first, then the newcomers: their heads are read in the next round.
        std::array<char, 4096> chunk{};
        const std::size_t first_pending = sockets_.size();
        for (std::size_t i = 0; i < pending_.size(); ++i) {
            // Any event counts, not just POLLIN: after a hang-up or an error, recv tells what
            // happened.
            if (watched[first_pending + i].revents == 0) continue;
            Pending& p = pending_[i];
            const ssize_t count = ::recv(p.socket.get(), chunk.data(), chunk.size(), 0);
            if (count < 0 && (errno == EINTR || errno == EAGAIN)) continue;
            if (count <= 0) {  // closed, or reset by the peer
                // Only marked here, because erasing it now would shift the later entries away from
                // their places in `watched`.
                p.gone = true;
                continue;
            }
            // A request may arrive in pieces. The reader belongs to the connection and lasts
            // across rounds, and the connection stays pending until take returns a result.
            if (auto parsed = p.reader.take(std::string_view(chunk.data(), static_cast<std::size_t>(count)))) {
                IncomingRequest incoming{.connection = LoopbackConnection(std::move(p.socket)), .request = std::move(*parsed)};
                // The erase breaks the match with `watched`, which is harmless only because the
                // function returns next. Other connections with data waiting are read on the next
                // call.
                pending_.erase(pending_.begin() + static_cast<std::ptrdiff_t>(i));
                return std::optional(std::move(incoming));
            }
        }
        const auto connection_deadline = Clock::now() + per_connection;
        for (std::size_t i = 0; i < sockets_.size(); ++i) {
            // Accepting may remove the front of pending_ and append to it, so it has to follow the
            // loop above, which relies on the positions.
            if (watched[i].revents != 0) TRY(accept_waiting(sockets_[i].get(), connection_deadline));
        }
    }
}

}  // namespace launcher::auth::elyby
