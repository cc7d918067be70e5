#include "http/curl_error.hpp"

#include <fmt/format.h>

namespace shared::http::detail {

namespace {

bool is_tls_handshake_failure(CURLcode code) {
    switch (code) {
        case CURLE_SSL_CONNECT_ERROR:
        case CURLE_PEER_FAILED_VERIFICATION:
        case CURLE_SSL_CERTPROBLEM:
        case CURLE_SSL_CIPHER:
        case CURLE_SSL_CACERT_BADFILE:
        case CURLE_SSL_ISSUER_ERROR:
        case CURLE_SSL_PINNEDPUBKEYNOTMATCH:
        case CURLE_SSL_INVALIDCERTSTATUS:
            return true;
        default:
            return false;
    }
}

// The peer ended the connection before the message was complete.
bool is_early_close(CURLcode code) { return code == CURLE_PARTIAL_FILE || code == CURLE_GOT_NOTHING; }

HttpErrorKind kind_of(CURLcode code, TransferStage stage) {
    switch (code) {
        case CURLE_COULDNT_RESOLVE_PROXY:
        case CURLE_COULDNT_RESOLVE_HOST:
        case CURLE_COULDNT_CONNECT:
            return HttpErrorKind::Connect;
        case CURLE_OPERATION_TIMEDOUT:
            if (!stage.connected) return HttpErrorKind::Connect;
            return stage.head_received ? HttpErrorKind::Body : HttpErrorKind::Request;
        case CURLE_URL_MALFORMAT:
            return HttpErrorKind::Builder;
        case CURLE_UNSUPPORTED_PROTOCOL:
        case CURLE_TOO_MANY_REDIRECTS:
            return stage.redirects > 0 ? HttpErrorKind::Redirect : HttpErrorKind::Builder;
        case CURLE_BAD_CONTENT_ENCODING:
            return HttpErrorKind::Decode;
        default:
            if (is_tls_handshake_failure(code)) return HttpErrorKind::Connect;
            return stage.head_received ? HttpErrorKind::Body : HttpErrorKind::Request;
    }
}

std::string_view headline(HttpErrorKind kind) {
    switch (kind) {
        case HttpErrorKind::Builder: return "builder error";
        case HttpErrorKind::Redirect: return "error following redirect";
        case HttpErrorKind::Body: return "error reading response body";
        case HttpErrorKind::Decode: return "error decoding response body";
        case HttpErrorKind::Status: return "HTTP status error";
        case HttpErrorKind::Connect:
        case HttpErrorKind::Request: return "error sending request";
    }
    return "error sending request";
}

// Said as a connection that timed out, so that every caller takes its offline path.
Error timed_out_error(const std::string& url, std::string why) {
    return Error::http({.kind = HttpErrorKind::Connect, .timeout = true, .status = std::nullopt, .url = url},
                       fmt::format("{} for url ({})", headline(HttpErrorKind::Connect), url))
        .caused_by(Error(std::move(why)));
}

}  // namespace

Error transfer_error(CURLcode code, std::string_view detail, const std::string& url, TransferStage stage) {
    const HttpErrorKind kind = kind_of(code, stage);
    HttpErrorInfo info{.kind = kind, .timeout = code == CURLE_OPERATION_TIMEDOUT, .status = std::nullopt, .url = url};
    std::string cause = detail.empty() ? std::string(curl_easy_strerror(code)) : std::string(detail);
    Error error = Error::http(std::move(info), fmt::format("{} for url ({})", headline(kind), url));
    if (is_early_close(code)) {
        // Said the way the rest of the launcher recognises a connection that broke off mid-message.
        return std::move(error).caused_by(Error("connection closed before message completed").caused_by(Error(std::move(cause))));
    }
    return std::move(error).caused_by(Error(std::move(cause)));
}

Error stalled_error(const std::string& url, std::uint64_t bytes_per_second, std::chrono::milliseconds time) {
    return timed_out_error(url, fmt::format("the peer sent less than {} bytes a second over {} ms", bytes_per_second, time.count()));
}

Error overdue_error(const std::string& url, std::chrono::milliseconds limit) {
    return timed_out_error(url, fmt::format("the request took longer than its limit of {} ms", limit.count()));
}

Error builder_error(const std::string& url, std::string_view detail) {
    return Error::http({.kind = HttpErrorKind::Builder, .timeout = false, .status = std::nullopt, .url = url},
                       fmt::format("builder error for url ({})", url))
        .caused_by(Error(std::string(detail)));
}

Error multi_error(std::string_view call, CURLMcode code) {
    return Error::http({.kind = HttpErrorKind::Request, .timeout = false, .status = std::nullopt, .url = {}},
                       fmt::format("error driving transfers ({})", call))
        .caused_by(Error(curl_multi_strerror(code)));
}

}  // namespace shared::http::detail
