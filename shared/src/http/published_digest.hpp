#pragma once

#include <cstddef>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>

#include "error/result.hpp"
#include "http/client.hpp"

namespace shared::http {

enum class PublishedDigestError { Unreadable };

constexpr std::string_view error_message(PublishedDigestError error) {
    switch (error) {
        case PublishedDigestError::Unreadable: return "Published digest cannot be read";
    }
    return "";
}

// The digest a server publishes beside a file ("<file URL>.sha1", "<file URL>.sha256"): text
// that begins with `hex_digits` hexadecimal digits, optionally followed by blanks and a file name
// (the form of sha1sum and sha256sum), given in lower case. Nothing when the server answers 404:
// none is published. Any other status outside 200 to 299 fails, and so does a text of another
// form (PublishedDigestError::Unreadable).
Result<std::optional<std::string>> fetch_published_digest(const Client& client, const std::string& digest_url,
                                                          std::size_t hex_digits, const std::stop_token& token);

}  // namespace shared::http
