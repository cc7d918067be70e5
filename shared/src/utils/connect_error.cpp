#include "utils/connect_error.hpp"

#include <array>
#include <string_view>

namespace shared::utils {

namespace {

// What connection failures say when they arrive as text from other layers (compared
// case-sensitively: the system's "Connection reset by peer" is deliberately not among them).
constexpr std::array<std::string_view, 10> kConnectionPhrases = {
    "peer closed connection without sending TLS close_notify",
    "connection closed",
    "connection reset",
    "connection aborted",
    "broken pipe",
    "SendRequest",
    "connection error",
    "Connection refused",
    "Network is unreachable",
    "Connection timed out",
};

}  // namespace

bool is_connect_error(const Error& error) {
    if (const HttpErrorInfo* http = error.find_http()) {
        return http->kind == HttpErrorKind::Connect || (http->kind == HttpErrorKind::Status && http->status == 523);
    }
    const std::string description = error.full_description();
    for (const std::string_view phrase : kConnectionPhrases) {
        if (description.find(phrase) != std::string::npos) return true;
    }
    return false;
}

}  // namespace shared::utils
