/*
 * Extracts a URL's path with libcurl's URL parser, holding the parser and the text it allocates in
 * owners that free them on every return.
 */
#include "http/url_path.hpp"

#include <curl/curl.h>

#include <memory>

#include <fmt/format.h>

namespace shared::http {

namespace {

struct UrlDeleter {
    void operator()(CURLU* url) const { curl_url_cleanup(url); }
};
struct TextDeleter {
    void operator()(char* text) const { curl_free(text); }
};

}  // namespace

Result<std::string> url_path(std::string_view url) {
    const std::unique_ptr<CURLU, UrlDeleter> parsed(curl_url());
    if (!parsed) return Error("Failed to create a URL parser");
    // libcurl needs null-terminated text, which a string_view does not promise.
    const std::string text(url);
    // Without flags libcurl guesses no scheme, so "host/a" fails here.
    if (const CURLUcode code = curl_url_set(parsed.get(), CURLUPART_URL, text.c_str(), 0); code != CURLUE_OK) {
        return Error(fmt::format("Invalid URL ({}): {}", text, curl_url_strerror(code)));
    }
    char* raw = nullptr;
    if (const CURLUcode code = curl_url_get(parsed.get(), CURLUPART_PATH, &raw, 0); code != CURLUE_OK) {
        return Error(fmt::format("Invalid URL ({}): {}", text, curl_url_strerror(code)));
    }
    // libcurl allocated this text, so curl_free must release it once copied.
    const std::unique_ptr<char, TextDeleter> path(raw);
    return std::string(path.get());
}

}  // namespace shared::http
