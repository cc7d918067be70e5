#pragma once

// Plays the browser against the sign-in's loopback listener with raw sockets, so a test can also
// send what no browser would: nothing at all, garbage, a wrong state.

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>

namespace test_support {

// A TCP connection to 127.0.0.1:`port` (or [::1]:`port`); closed with the object. Reading
// gives up after `read_limit`.
class RawConnection {
public:
    explicit RawConnection(int port, int family = AF_INET, std::chrono::seconds read_limit = std::chrono::seconds(30)) {
        fd_ = ::socket(family, SOCK_STREAM | SOCK_CLOEXEC, 0);
        const timeval timeout{.tv_sec = read_limit.count(), .tv_usec = 0};
        ::setsockopt(fd_, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
        if (family == AF_INET6) {
            sockaddr_in6 address{};
            address.sin6_family = AF_INET6;
            address.sin6_addr = in6addr_loopback;
            address.sin6_port = htons(static_cast<std::uint16_t>(port));
            connected_ = ::connect(fd_, reinterpret_cast<const sockaddr*>(&address), sizeof(address)) == 0;
            return;
        }
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        address.sin_port = htons(static_cast<std::uint16_t>(port));
        connected_ = ::connect(fd_, reinterpret_cast<const sockaddr*>(&address), sizeof(address)) == 0;
    }
    ~RawConnection() { ::close(fd_); }
    RawConnection(const RawConnection&) = delete;
    RawConnection& operator=(const RawConnection&) = delete;

    bool connected() const { return connected_; }

    void send(std::string_view bytes) const { (void)::send(fd_, bytes.data(), bytes.size(), MSG_NOSIGNAL); }

    // Everything the peer sends until it closes the connection (or the read limit passes).
    std::string read_all() const {
        std::string received;
        char buffer[4096];
        for (;;) {
            const ssize_t count = ::recv(fd_, buffer, sizeof buffer, 0);
            if (count <= 0) return received;
            received.append(buffer, static_cast<std::size_t>(count));
        }
    }

    // Whether the peer closes the connection without sending anything, within the read limit.
    bool closed_by_peer() const {
        char byte = 0;
        return ::recv(fd_, &byte, 1, 0) == 0;
    }

private:
    int fd_ = -1;
    bool connected_ = false;
};

// Sends `request` and returns the whole reply ("" when the connection closed without one).
inline std::string browse(int port, std::string_view request) {
    RawConnection connection(port);
    connection.send(request);
    return connection.read_all();
}

inline std::string get_request(std::string_view target) {
    return "GET " + std::string(target) + " HTTP/1.1\r\nHost: localhost\r\nUser-Agent: test\r\n\r\n";
}

// What the authorization URL of a browser sign-in tells the browser.
struct SignInLink {
    int port = 0;
    std::string redirect_uri;
    std::string state;
};

inline std::optional<SignInLink> parse_sign_in_link(const std::string& url) {
    const auto value_of = [&](std::string_view name) -> std::optional<std::string> {
        const std::string key = "&" + std::string(name) + "=";
        const auto start = url.find(key);
        if (start == std::string::npos) return std::nullopt;
        const auto begin = start + key.size();
        return url.substr(begin, url.find('&', begin) - begin);
    };
    const auto redirect_uri = value_of("redirect_uri");
    const auto state = value_of("state");
    if (!redirect_uri || !state) return std::nullopt;
    const auto colon = redirect_uri->rfind(':');
    return SignInLink{.port = std::stoi(redirect_uri->substr(colon + 1)), .redirect_uri = *redirect_uri, .state = *state};
}

}  // namespace test_support
