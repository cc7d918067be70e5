/*
 * Sends HTTP requests through libcurl and collects their replies. stream(), send() and
 * send_checked() share transfer_one(), which runs a single request in a TransferSet; they differ
 * in the sink that receives the body and in the transfer options. The client's state holds its
 * options and a small pool of idle multi handles, which borrow() and give_back() guard with a
 * mutex.
 */
#include "http/client.hpp"

#include <algorithm>
#include <mutex>

#include <build_settings.hpp>

#include "http/curl_error.hpp"
#include "http/curl_handles.hpp"
#include "http/transfer_set.hpp"

namespace shared::http {

std::chrono::milliseconds default_connect_timeout() {
    return std::chrono::milliseconds(build_settings::http_connect_timeout_ms());
}

LowSpeedLimit default_low_speed_limit() {
    return {build_settings::http_low_speed_bytes(), std::chrono::milliseconds(build_settings::http_low_speed_time_ms())};
}

// No value means the request as a whole has no time limit.
std::optional<std::chrono::milliseconds> whole_request_limit(ReplyTime time) {
    switch (time) {
        case ReplyTime::FloorOnly: return std::nullopt;
        case ReplyTime::Short: return std::chrono::milliseconds(build_settings::http_short_reply_limit_ms());
        case ReplyTime::Document: return std::chrono::milliseconds(build_settings::http_document_limit_ms());
    }
    return std::nullopt;
}

namespace detail {

namespace {
// Idle multi handles kept per client; more than this many concurrent callers is unusual.
constexpr std::size_t kMaxIdleMultis = 4;
}  // namespace

// Prefers the handle returned last, because a multi handle keeps its connections open for reuse.
// When none is idle a new one is made outside the lock, so its setup holds up no other caller; the
// cap applies to idle handles, not to those on loan.
Result<MultiPtr> ClientState::borrow() {
    {
        std::lock_guard lock(mutex);
        if (!idle.empty()) {
            MultiPtr multi = std::move(idle.back());
            idle.pop_back();
            return multi;
        }
    }
    MultiPtr multi(curl_multi_init());
    if (!multi) return builder_error("", "could not create a transfer pool");
    curl_multi_setopt(multi.get(), CURLMOPT_PIPELINING, CURLPIPE_MULTIPLEX);
    return multi;
}

void ClientState::give_back(MultiPtr multi) {
    std::lock_guard lock(mutex);
    // With four already idle, a fifth is not stored and is released as the parameter goes out of
    // scope.
    if (idle.size() < kMaxIdleMultis) idle.push_back(std::move(multi));
}

}  // namespace detail

namespace {

Status global_init() {
    // A static local is initialised once even when threads race here, and it keeps the result: if
    // the first attempt failed, later calls report the same error.
    static const CURLcode code = curl_global_init(CURL_GLOBAL_DEFAULT);
    if (code != CURLE_OK) return detail::builder_error("", curl_easy_strerror(code));
    return {};
}

}  // namespace

Result<Client> Client::create(ClientOptions options) {
    TRY(global_init());
    auto state = std::make_shared<detail::ClientState>();
    state->options = std::move(options);
    return Client(std::move(state));
}

const ClientOptions& Client::options() const { return state_->options; }

namespace {

Result<ResponseHead> transfer_one(const Client& client, const Request& request, ResponseSink& sink, TransferOptions options,
                                  const std::stop_token& token) {
    TransferSet transfers(client);
    TRY(transfers.start(request, sink, options));
    auto completion = TRY(transfers.next(token));
    // Failures come in two layers: next() fails when the wait itself does, while the completion
    // carries the outcome of the transfer.
    return std::move(completion.result);
}

}  // namespace

Result<ResponseHead> Client::stream(const Request& request, ResponseSink& sink, const std::stop_token& token) const {
    return transfer_one(*this, request, sink, {}, token);
}

Result<Response> Client::send_checked(const Request& request, BodyLimit limit, const std::stop_token& token,
                                      std::optional<long> except_status) const {
    Response response;
    // The sink writes straight into response.body, so the response has to be declared first and
    // outlive it. If the transfer fails, the partly filled response is dropped.
    CheckedBufferSink sink(response.body, limit, except_status);
    response.head = TRY(transfer_one(*this, request, sink, TransferOptions::reply_in_memory(limit), token));
    return response;
}

Result<Response> Client::send(const Request& request, BodyLimit limit, const std::stop_token& token) const {
    Response response;
    BufferSink sink(response.body, limit);
    response.head = TRY(transfer_one(*this, request, sink, TransferOptions::reply_in_memory(limit), token));
    return response;
}

}  // namespace shared::http
