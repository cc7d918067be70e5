/*
 * Fetches a short text through the client and reduces it to its first word, which must have the
 * expected length and hold only hexadecimal digits before it is returned in lower case.
 */
#include "http/published_digest.hpp"

#include <algorithm>
#include <cctype>

#include <fmt/format.h>

#include "utils/utf8.hpp"

namespace shared::http {

Result<std::optional<std::string>> fetch_published_digest(const Client& client, const std::string& digest_url,
                                                          std::size_t hex_digits, const std::stop_token& token) {
    const Response response = TRY(client.get(digest_url, kShortTextLimit, token));
    // Must come before check_success, which would turn a 404 into an error.
    if (response.status() == 404) return std::optional<std::string>();
    TRY(check_success(response.head));

    const std::string text = utils::utf8_lossy(response.body);
    std::string_view digest = utils::trim_white_space(text);
    // For "AB12  file.zip" this leaves "AB12"; without a blank, find_first_of gives npos and
    // substr keeps the whole text.
    digest = digest.substr(0, digest.find_first_of(" \t\r\n"));
    const bool hex = digest.size() == hex_digits &&
                     std::all_of(digest.begin(), digest.end(), [](char c) { return std::isxdigit(static_cast<unsigned char>(c)); });
    if (!hex) return Error(PublishedDigestError::Unreadable, fmt::format("Published digest at {} cannot be read", digest_url));
    std::string lower(digest);
    std::transform(lower.begin(), lower.end(), lower.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return std::optional<std::string>(std::move(lower));
}

}  // namespace shared::http
