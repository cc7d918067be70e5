/*
 * Turns libcurl result codes into the client's Error values. transfer_error hands a libcurl
 * time-out to out_of_time and sorts every other code through kind_of, whose answer also picks the
 * headline. The message carries an excerpt of the URL while the error info keeps it whole, and
 * libcurl's own text hangs below as the cause. builder_error and multi_error need no sorting,
 * since their kind is fixed.
 */
#include "http/curl_error.hpp"

#include <fmt/format.h>

#include "http/transfer_clock.hpp"
#include "utils/quote_debug.hpp"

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

// The code decides where it can; the stage settles the rest. An unsupported protocol with
// redirects == 0 comes from the caller's own URL (Builder), with redirects == 1 from a redirect's
// target (Redirect). A code without a case, such as CURLE_RECV_ERROR, gives Request before the
// final head and Body after it.
HttpErrorKind kind_of(CURLcode code, TransferStage stage) {
    switch (code) {
        case CURLE_COULDNT_RESOLVE_PROXY:
        case CURLE_COULDNT_RESOLVE_HOST:
        case CURLE_COULDNT_CONNECT:
            return HttpErrorKind::Connect;
        case CURLE_URL_MALFORMAT:
            return HttpErrorKind::Builder;
        case CURLE_UNSUPPORTED_PROTOCOL:
        case CURLE_TOO_MANY_REDIRECTS:
            return stage.redirects > 0 ? HttpErrorKind::Redirect : HttpErrorKind::Builder;
        case CURLE_BAD_CONTENT_ENCODING:
            return HttpErrorKind::Decode;
        default:
            // Tested before the stage, so a TLS failure stays Connect even if head_received is
            // set.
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
    // Reached for a kind without a case above, so the message is never left without a headline.
    return "error sending request";
}

}  // namespace

Error transfer_error(CURLcode code, std::string_view detail, const std::string& url, TransferStage stage) {
    // An empty detail falls back to libcurl's general text for the code, so the cause always says
    // something.
    std::string cause = detail.empty() ? std::string(curl_easy_strerror(code)) : std::string(detail);
    // libcurl times out only while it connects: every other limit is the transfer set's own.
    if (code == CURLE_OPERATION_TIMEDOUT) return out_of_time(url, TimeLimit::Connect, std::move(cause));
    const HttpErrorKind kind = kind_of(code, stage);
    HttpErrorInfo info{.kind = kind, .timeout = false, .status = std::nullopt, .url = url};
    Error error = Error::http(std::move(info), fmt::format("{} for url ({})", headline(kind), utils::excerpt(url)));
    // These two codes give a chain of three: the headline, the fixed phrase, then libcurl's text.
    if (is_early_close(code)) {
        // Said the way the rest of the launcher recognises a connection that broke off mid-message.
        return std::move(error).caused_by(Error("connection closed before message completed").caused_by(Error(std::move(cause))));
    }
    return std::move(error).caused_by(Error(std::move(cause)));
}

Error builder_error(const std::string& url, std::string_view detail) {
    return Error::http({.kind = HttpErrorKind::Builder, .timeout = false, .status = std::nullopt, .url = url},
                       fmt::format("builder error for url ({})", utils::excerpt(url)))
        .caused_by(Error(std::string(detail)));
}

Error multi_error(std::string_view call, CURLMcode code) {
    // The url stays empty because the failure belongs to the multi handle, not to one transfer.
    return Error::http({.kind = HttpErrorKind::Request, .timeout = false, .status = std::nullopt, .url = {}},
                       fmt::format("error driving transfers ({})", call))
        .caused_by(Error(curl_multi_strerror(code)));
}

}  // namespace shared::http::detail
