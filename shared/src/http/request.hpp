#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "error/result.hpp"
#include "json/json.hpp"

namespace shared::http {

enum class Method { Get, Post };

enum class RequestError { UnsafeHeader };

constexpr std::string_view error_message(RequestError error) {
    switch (error) {
        case RequestError::UnsafeHeader: return "Header holds a line break or NUL character";
    }
    return "";
}

struct Header {
    std::string name;
    std::string value;
};

// One HTTP request: method, URL, extra headers and an optional body.
struct Request {
    Method method = Method::Get;
    std::string url;
    std::vector<Header> headers;
    std::string body;

    static Request get(std::string url) { return {Method::Get, std::move(url), {}, {}}; }
    static Request post(std::string url) { return {Method::Post, std::move(url), {}, {}}; }

    Request&& header(std::string name, std::string value) && {
        headers.push_back({std::move(name), std::move(value)});
        return std::move(*this);
    }
    Request&& bytes(std::string data, std::string content_type) && {
        body = std::move(data);
        return std::move(*this).header("Content-Type", std::move(content_type));
    }
    Request&& text(std::string data) && { return std::move(*this).bytes(std::move(data), "text/plain; charset=utf-8"); }
    // The record as compact JSON ("application/json").
    template <json::Codable T>
    Request&& json(const T& value) && {
        return std::move(*this).bytes(json::write(value), "application/json");
    }
    // Name-value pairs, percent-encoded, in their order ("application/x-www-form-urlencoded").
    Request&& form(const std::vector<std::pair<std::string, std::string>>& pairs) &&;
};

// Fails (RequestError::UnsafeHeader) for a header whose name or value holds CR, LF or NUL: it
// would end its line and add lines of the sender's choosing. The error names the header, never
// its value, which may be a token.
Status check_headers(const std::vector<Header>& headers);

// Percent-encodes everything but ASCII letters, digits and "-._~" (form bodies and queries).
std::string percent_encode(std::string_view text);

// Encodes as HTML forms do: ASCII letters, digits and "*-._" stay, a blank becomes "+", every
// other byte "%XX".
std::string form_encode(std::string_view text);

// `text` as one segment of a URL path: letters, digits, "-._~", "!$&'()*+,;=", ":" and "@" stay
// (so version texts pass unchanged); every other byte (a blank, "/", "?", "#", "%", non-ASCII)
// becomes "%XX".
std::string encode_path_segment(std::string_view text);

// `url` with the pair name=value (both form-encoded) appended to its query, after "?" when it has
// none and after "&" when it has one. Fails when `url` is not an absolute URL.
Result<std::string> append_query_pair(std::string_view url, std::string_view name, std::string_view value);

}  // namespace shared::http
