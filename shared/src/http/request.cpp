#include "http/request.hpp"

#include <curl/curl.h>

#include <memory>

#include <fmt/format.h>

namespace shared::http {

namespace {

bool is_alphanumeric(unsigned char byte) {
    return (byte >= 'A' && byte <= 'Z') || (byte >= 'a' && byte <= 'z') || (byte >= '0' && byte <= '9');
}

struct UrlDeleter {
    void operator()(CURLU* url) const { curl_url_cleanup(url); }
};
struct CurlTextDeleter {
    void operator()(char* text) const { curl_free(text); }
};

}  // namespace

std::string percent_encode(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        if (is_alphanumeric(byte) || c == '-' || c == '.' || c == '_' || c == '~') {
            out += c;
        } else {
            out += fmt::format("%{:02X}", byte);
        }
    }
    return out;
}

std::string form_encode(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        if (is_alphanumeric(byte) || c == '*' || c == '-' || c == '.' || c == '_') {
            out += c;
        } else if (c == ' ') {
            out += '+';
        } else {
            out += fmt::format("%{:02X}", byte);
        }
    }
    return out;
}

Result<std::string> append_query_pair(std::string_view url, std::string_view name, std::string_view value) {
    const std::unique_ptr<CURLU, UrlDeleter> parsed(curl_url());
    if (!parsed) return Error("could not parse a URL");
    const std::string text(url);
    if (const CURLUcode code = curl_url_set(parsed.get(), CURLUPART_URL, text.c_str(), 0); code != CURLUE_OK) {
        return Error("invalid URL").caused_by(Error(curl_url_strerror(code)));
    }
    const std::string pair = form_encode(name) + "=" + form_encode(value);
    if (const CURLUcode code = curl_url_set(parsed.get(), CURLUPART_QUERY, pair.c_str(), CURLU_APPENDQUERY); code != CURLUE_OK) {
        return Error("invalid URL").caused_by(Error(curl_url_strerror(code)));
    }
    char* joined = nullptr;
    if (const CURLUcode code = curl_url_get(parsed.get(), CURLUPART_URL, &joined, 0); code != CURLUE_OK) {
        return Error("invalid URL").caused_by(Error(curl_url_strerror(code)));
    }
    const std::unique_ptr<char, CurlTextDeleter> owned(joined);
    return std::string(joined);
}

Request&& Request::form(const std::vector<std::pair<std::string, std::string>>& pairs) && {
    std::string encoded;
    for (const auto& [name, value] : pairs) {
        if (!encoded.empty()) encoded += '&';
        encoded += percent_encode(name);
        encoded += '=';
        encoded += percent_encode(value);
    }
    return std::move(*this).bytes(std::move(encoded), "application/x-www-form-urlencoded");
}

}  // namespace shared::http
