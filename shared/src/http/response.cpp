/*
 * Judges a finished or arriving response by its status, declared size and encoding, and builds the
 * errors for those that fail. check_success builds on check_status, and check_streamed_head on
 * check_declared_size; both size checks report through body_limit_error, so an oversized body
 * gives the same kind of error wherever it is noticed.
 */
#include "http/response.hpp"

#include <strings.h>

#include <fmt/format.h>

#include "utils/quote_debug.hpp"
#include "utils/utf8.hpp"

namespace shared::http {

// The sizes are compared first, so strncasecmp stays within both texts and a mere prefix does not
// match. The returned view points into `headers` and is valid only while they are unchanged.
std::optional<std::string_view> ResponseHead::header(std::string_view name) const {
    for (const Header& h : headers) {
        if (h.name.size() == name.size() && ::strncasecmp(h.name.data(), name.data(), name.size()) == 0) return h.value;
    }
    return std::nullopt;
}

Status check_status(const ResponseHead& head) {
    if (head.status < 400 || head.status > 599) return {};
    const std::string_view side = head.status < 500 ? "client" : "server";
    return Error::http({.kind = HttpErrorKind::Status, .timeout = false, .status = head.status, .url = head.url},
                       fmt::format("HTTP status {} error ({}) for url ({})", side, head.status, utils::excerpt(head.url)));
}

Status check_success(const ResponseHead& head) {
    // Goes first so that a 404 gets the client or server wording; a 304 passes it and fails below
    // as no success.
    TRY(check_status(head));
    if (head.status >= 200 && head.status < 300) return {};
    return Error::http({.kind = HttpErrorKind::Status, .timeout = false, .status = head.status, .url = head.url},
                       fmt::format("HTTP status {} is no success for url ({})", head.status, utils::excerpt(head.url)));
}

Error decode_error(const std::string& url, Error cause) {
    return Error::http({.kind = HttpErrorKind::Decode, .timeout = false, .status = std::nullopt, .url = url},
                       fmt::format("error decoding response body for url ({})", utils::excerpt(url)))
        .caused_by(std::move(cause));
}

Error body_limit_error(const std::string& url, BodyLimit limit) {
    // A declared size past the kind's limit is named in the message; without one, only the limit
    // is known to have been passed.
    std::string why = limit.declared_past_limit
                          ? fmt::format("the body's declared size of {} bytes is larger than its limit of {} bytes", *limit.declared_past_limit,
                                        limit.bytes)
                          : fmt::format("the body is larger than its limit of {} bytes", limit.bytes);
    return Error::http({.kind = HttpErrorKind::Body, .timeout = false, .status = std::nullopt, .url = url},
                       fmt::format("error reading response body for url ({})", utils::excerpt(url)))
        .caused_by(Error(BodyLimitError::TooLarge, std::move(why)));
}

Status check_declared_size(const std::string& url, BodyLimit limit) {
    if (limit.declared_past_limit) return body_limit_error(url, limit);
    return {};
}

Status check_streamed_head(const ResponseHead& head, BodyLimit limit) {
    TRY(check_declared_size(head.url, limit));
    const auto encoding = head.header("Content-Encoding");
    const bool encoded = encoding && !encoding->empty() && *encoding != "identity";
    // With a limit of 1000 bytes, an announced length of 1000 passes and 1001 fails, but 1001 with
    // gzip passes here. A response that announces no length passes too.
    if (!encoded && head.content_length && *head.content_length > limit.bytes) return body_limit_error(head.url, limit);
    return {};
}

// Bytes that are not UTF-8 are refused, not replaced, so a returned text equals the body byte for
// byte.
Result<std::string> Response::text() const {
    if (!utils::is_valid_utf8(body)) return decode_error(head.url, Error("stream did not contain valid UTF-8"));
    return body;
}

}  // namespace shared::http
