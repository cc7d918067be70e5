#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "error/result.hpp"
#include "http/body_limit.hpp"
#include "http/request.hpp"
#include "json/json.hpp"

namespace shared::http {

// The status line and headers of the final response (after any redirects).
struct ResponseHead {
    long status = 0;
    std::string url;  // the URL that answered
    std::vector<Header> headers;
    std::optional<std::uint64_t> content_length;

    // The first header of that name (compared case-insensitively).
    std::optional<std::string_view> header(std::string_view name) const;
};

// Fails with the client's status error for a status from 400 to 599.
Status check_status(const ResponseHead& head);

// Fails with the client's status error for any status outside 200 to 299 (after redirects).
Status check_success(const ResponseHead& head);

// The client's decoding error: `cause` is why the body could not be decoded.
Error decode_error(const std::string& url, Error cause);

// The client's error for a body larger than `limit` (BodyLimitError::TooLarge): a failed read like
// any other, never a failed connection.
Error body_limit_error(const std::string& url, BodyLimit limit);

// Fails with body_limit_error when a document declared more for the body than its kind allows:
// checked at the head, so such a body is never taken in.
Status check_declared_size(const std::string& url, BodyLimit limit);

// The head of a body streamed to disk, against its limit: fails with body_limit_error when a
// document declared more than the kind allows, or when the response announces more than the
// limit. An encoded body's announced length counts its compressed bytes, not the ones written, so
// it is left to the chunks.
Status check_streamed_head(const ResponseHead& head, BodyLimit limit);

// A response read whole.
struct Response {
    ResponseHead head;
    std::string body;

    long status() const { return head.status; }
    Status check_status() const { return http::check_status(head); }
    // The body as UTF-8 text; other bytes fail with the decoding error.
    Result<std::string> text() const;
    // The body read as a JSON record; a reading error becomes the cause of the decoding error.
    template <json::Codable T>
    Result<T> json(json::ReadOptions options = {}) const {
        auto value = json::read<T>(body, options);
        if (!value.ok()) return decode_error(head.url, std::move(value).error());
        return std::move(value).value();
    }
};

}  // namespace shared::http
