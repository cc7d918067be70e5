#pragma once

#include <string_view>

#include "error/error.hpp"

namespace shared::adaptive_download {

enum class AdaptiveDownloadError {
    ConnectionTimeout,  // downloads kept timing out with only one allowed at a time
    HashMismatch,       // a downloaded file does not have its expected SHA-1
};

constexpr std::string_view error_message(AdaptiveDownloadError error) {
    switch (error) {
        case AdaptiveDownloadError::ConnectionTimeout: return "Connection timed out";
        case AdaptiveDownloadError::HashMismatch: return "Downloaded file has the wrong SHA-1";
    }
    return "";
}

// Whether a failed download timed out: the HTTP client gave up waiting, a chunk deadline passed,
// or the connection closed before the message was complete.
bool is_timeout_error(const Error& error);

}  // namespace shared::adaptive_download
