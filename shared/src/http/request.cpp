/*
 * Encodes text for the parts of a request and checks what goes into it. The three public encoders
 * share encode and differ only in the bytes they keep and in how they write a blank.
 * append_query_pair and Request::form build name=value pairs on top of them, the first with
 * form_encode, the second with percent_encode.
 */
#include "http/request.hpp"

#include <curl/curl.h>

#include <algorithm>
#include <memory>

#include <fmt/format.h>

#include "utils/quote_debug.hpp"

namespace shared::http {

namespace {

struct UrlDeleter {
    void operator()(CURLU* url) const { curl_url_cleanup(url); }
};

// Keeps ASCII letters, digits and the bytes of `kept`; a blank becomes "+" where `blank_as_plus`;
// every other byte becomes "%XX".
std::string encode(std::string_view text, std::string_view kept, bool blank_as_plus) {
    std::string out;
    out.reserve(text.size());
    for (const char c : text) {
        // Unsigned, so that a byte above 0x7F is formatted as two hex digits and not as a negative
        // number: "é" in UTF-8 becomes "%C3%A9".
        const auto byte = static_cast<unsigned char>(c);
        const bool alphanumeric = (byte >= 'A' && byte <= 'Z') || (byte >= 'a' && byte <= 'z') || (byte >= '0' && byte <= '9');
        if (alphanumeric || kept.find(c) != std::string_view::npos) {
            out += c;
        } else if (c == ' ' && blank_as_plus) {
            out += '+';
        } else {
            out += fmt::format("%{:02X}", byte);
        }
    }
    return out;
}

}  // namespace

Status check_headers(const std::vector<Header>& headers) {
    // The length 3 is given because the set holds a NUL, where a plain C string would end.
    const auto unsafe = [](std::string_view text) { return text.find_first_of(std::string_view("\r\n\0", 3)) != std::string_view::npos; };
    for (const Header& header : headers) {
        if (unsafe(header.name) || unsafe(header.value)) {
            return Error(RequestError::UnsafeHeader,
                         fmt::format("header {} holds a line break or NUL character", utils::quote_debug(header.name)));
        }
    }
    return {};
}

std::string percent_encode(std::string_view text) { return encode(text, "-._~", false); }

std::string form_encode(std::string_view text) { return encode(text, "*-._", true); }

// "%" is not kept, so text that is already encoded gets encoded again: "%20" becomes "%2520".
std::string encode_path_segment(std::string_view text) { return encode(text, "-._~!$&'()*+,;=:@", false); }

Result<std::string> append_query_pair(std::string_view url, std::string_view name, std::string_view value) {
    // The URL is only checked: it is kept as written, not in the parser's normalised form.
    const std::unique_ptr<CURLU, UrlDeleter> parsed(curl_url());
    if (!parsed) return Error("could not parse a URL");
    if (const CURLUcode code = curl_url_set(parsed.get(), CURLUPART_URL, std::string(url).c_str(), 0); code != CURLUE_OK) {
        return Error("invalid URL").caused_by(Error(curl_url_strerror(code)));
    }
    // The fragment is split off first, so that the pair lands before it and a "?" inside it is not
    // taken for a query. Without a "#", std::min turns npos into the size and the fragment is
    // empty. A URL ending in "/a?x=1#top" with the pair n, "v w" ends in "/a?x=1&n=v+w#top".
    const std::string_view fragment = url.substr(std::min(url.find('#'), url.size()));
    std::string joined(url.substr(0, url.size() - fragment.size()));
    joined += joined.find('?') == std::string::npos ? '?' : '&';
    joined += form_encode(name) + "=" + form_encode(value);
    joined += fragment;
    return joined;
}

Request&& Request::form(const std::vector<std::pair<std::string, std::string>>& pairs) && {
    std::string encoded;
    for (const auto& [name, value] : pairs) {
        // Even a pair with an empty name and value adds "=", so `encoded` is empty only before the
        // first pair.
        if (!encoded.empty()) encoded += '&';
        encoded += percent_encode(name);
        encoded += '=';
        encoded += percent_encode(value);
    }
    return std::move(*this).bytes(std::move(encoded), "application/x-www-form-urlencoded");
}

}  // namespace shared::http
