/*
 * Implements the OAuth requests of the device-code sign-in and the token refresh.
 * request_device_authorization obtains the codes and the polling interval, poll_device_token
 * repeats the token request until there is an answer that settles it, and refresh_token_grant
 * makes a single request. They share the reply readers: error_reply keeps a refusal as data,
 * token_reply turns one into an error. Time comes only from the Clock passed in, and nothing is
 * stored between calls.
 */
#include "auth/microsoft_oauth.hpp"

#include <algorithm>
#include <cstdint>
#include <tuple>

#include <fmt/format.h>

#include "auth/token_safe_reading.hpp"
#include "json/codec.hpp"
#include "runtime/cancelled.hpp"
#include "utils/quote_debug.hpp"

namespace launcher::auth::microsoft {

namespace {

using shared::Error;
using shared::Result;
namespace http = shared::http;
namespace json = shared::json;

constexpr long kOk = 200;
// Used when the device authorization reply names no interval.
constexpr std::chrono::seconds kDefaultInterval{5};
// The service's interval is kept within these: no wait shorter than a second, and none longer than
// an hour, far beyond the polling's own limit (each wait also ends with that limit).
constexpr std::uint64_t kShortestInterval = 1;
constexpr std::uint64_t kLongestInterval = 3600;
// Added to the interval at each "slow_down", and kept for the polls that follow.
constexpr std::chrono::seconds kSlowDownStep{5};
// The cap on the interval when it is doubled after a request that got no reply.
constexpr std::chrono::seconds kMaxBackoff{10};

// The endpoint's reply as sent. Both names of the verification address are optional here, so
// request_device_authorization has to check that one of them came.
struct DeviceAuthorizationResponse {
    std::string device_code;
    std::string user_code;
    std::optional<std::string> verification_uri;
    std::optional<std::string> verification_url;  // the older name some services still send
    std::uint64_t expires_in = 0;
    std::optional<std::uint64_t> interval;

    static constexpr std::string_view json_name = "DeviceAuthorizationResponse";
    static constexpr auto json_fields() {
        return std::tuple{json::required("device_code", &DeviceAuthorizationResponse::device_code),
                          json::required("user_code", &DeviceAuthorizationResponse::user_code),
                          json::optional("verification_uri", &DeviceAuthorizationResponse::verification_uri),
                          json::optional("verification_url", &DeviceAuthorizationResponse::verification_url),
                          json::required("expires_in", &DeviceAuthorizationResponse::expires_in),
                          json::optional("interval", &DeviceAuthorizationResponse::interval)};
    }
};

struct TokenResponse {
    std::string access_token;
    std::string token_type;
    std::optional<std::string> refresh_token;

    static constexpr std::string_view json_name = "TokenResponse";
    static constexpr auto json_fields() {
        return std::tuple{json::required("access_token", &TokenResponse::access_token),
                          json::required("token_type", &TokenResponse::token_type),
                          json::optional("refresh_token", &TokenResponse::refresh_token)};
    }
};

// The error code is required: without it a reply does not count as an error reply, and error_reply
// fails.
struct ErrorResponse {
    std::string error;
    std::optional<std::string> error_description;

    static constexpr std::string_view json_name = "ErrorResponse";
    static constexpr auto json_fields() {
        return std::tuple{json::required("error", &ErrorResponse::error),
                          json::optional("error_description", &ErrorResponse::error_description)};
    }
};

// A reply that is not a success must be an error reply; anything else is unreadable.
Result<ServiceErrorReply> error_reply(const http::Response& response) {
    auto reply = response.json<ErrorResponse>(kTokenSafeReading);
    if (!reply) {
        // The status goes into the message because the cause tells only why the body could not be
        // read, as with an HTML page sent with a 502.
        return Error(fmt::format("Server returned an unexpected response (status {})", response.status()))
            .caused_by(std::move(reply).error());
    }
    return ServiceErrorReply{.error = std::move(reply->error), .error_description = std::move(reply->error_description)};
}

// A success is a token reply; anything else fails with the service's error.
Result<TokenReply> token_reply(const http::Response& response) {
    // Only refresh_token_grant can get into this branch; poll_device_token calls here after it has
    // seen a 200.
    if (response.status() != kOk) {
        const auto refusal = TRY(error_reply(response));
        return service_error(refusal);
    }
    auto reply = TRY(response.json<TokenResponse>(kTokenSafeReading));
    return TokenReply{.access_token = std::move(reply.access_token), .refresh_token = std::move(reply.refresh_token)};
}

}  // namespace

// The paths begin with "/", so the base address must come without one at its end.
OAuthClient get_oauth_client(const AuthEndpoints& endpoints) {
    // The device authorization endpoint is the authorization endpoint.
    return OAuthClient{.client_id = endpoints.msa_client_id,
                       .device_authorization_url = endpoints.msa_auth_url + "/oauth20_connect.srf",
                       .token_url = endpoints.msa_auth_url + "/oauth20_token.srf"};
}

// Turns a refusal into the error a caller sees; the description is added only when the service
// sent one.
Error service_error(const ServiceErrorReply& reply) {
    std::string message = "Server returned error response: " + shared::utils::excerpt(reply.error);
    if (reply.error_description) message += ": " + shared::utils::excerpt(*reply.error_description);
    return Error(std::move(message));
}

Result<DeviceAuthorization> request_device_authorization(const http::Client& client, const OAuthClient& oauth,
                                                         const std::string& scope, const std::stop_token& token) {
    const auto request = http::Request::post(oauth.device_authorization_url)
                             .form({{"client_id", oauth.client_id}, {"scope", scope}, {"response_type", "device_code"}});
    const auto response = TRY(client.send(request, http::kSignInReplyLimit, token));
    if (response.status() != kOk) {
        const auto refusal = TRY(error_reply(response));
        return service_error(refusal);
    }

    auto reply = TRY(response.json<DeviceAuthorizationResponse>(kTokenSafeReading));
    // The standard name wins when both are present.
    std::optional<std::string> uri = reply.verification_uri ? std::move(reply.verification_uri) : std::move(reply.verification_url);
    if (!uri) return http::decode_error(response.head.url, Error("missing field `verification_uri`"));
    return DeviceAuthorization{.device_code = std::move(reply.device_code),
                               .user_code = std::move(reply.user_code),
                               .verification_uri = std::move(*uri),
                               .interval = reply.interval ? std::chrono::seconds(std::clamp(*reply.interval, kShortestInterval, kLongestInterval))
                                                          : kDefaultInterval};
}

// Three kinds of outcome: tokens, a refusal as a value for the caller to interpret, or an error
// for cancellation and unreadable replies. The first request goes out at once, without waiting an
// interval.
Result<std::variant<TokenReply, ServiceErrorReply>> poll_device_token(const http::Client& client, const OAuthClient& oauth,
                                                                      const DeviceAuthorization& device, const Clock& clock,
                                                                      std::chrono::seconds limit, const std::stop_token& token) {
    // Built once and sent again on each round, since nothing in it changes.
    const auto request = http::Request::post(oauth.token_url)
                             .form({{"grant_type", "urn:ietf:params:oauth:grant-type:device_code"},
                                    {"device_code", device.device_code},
                                    {"client_id", oauth.client_id}});
    const Clock::TimePoint deadline = clock.now() + limit;
    // The local limit is reported the way the service reports an expired code, so the caller has a
    // single case to handle.
    const auto expired = [] {
        return std::variant<TokenReply, ServiceErrorReply>(
            ServiceErrorReply{.error = "expired_token", .error_description = "This device code has expired."});
    };
    // Held in milliseconds so that it can be compared with the time left; it changes as replies
    // come in.
    std::chrono::milliseconds interval = device.interval;
    for (;;) {
        if (token.stop_requested()) return shared::runtime::RuntimeError::Cancelled;
        // Only a time past the deadline ends the polling here. A wait that ends exactly on it
        // still allows one last request, after which no time is left and the result is expired.
        if (clock.now() > deadline) return expired();
        auto response = client.send(request, http::kSignInReplyLimit, token);
        if (!response) {
            if (response.error().is(shared::runtime::RuntimeError::Cancelled)) return std::move(response).error();
            // A request that got no reply does not end the sign-in, as the player may still be
            // confirming. With the default interval, the 5 seconds become 10 and stay there
            // through further failures.
            interval = std::min<std::chrono::milliseconds>(interval * 2, kMaxBackoff);
        } else if (response->status() == kOk) {
            auto tokens = TRY(token_reply(*response));
            return std::variant<TokenReply, ServiceErrorReply>(std::move(tokens));
        } else {
            // Unlike a failed request, a reply that is neither a 200 nor a readable error ends the
            // polling.
            auto reply = TRY(error_reply(*response));
            if (reply.error == "slow_down") {
                // Two of these in a row take 5 seconds to 10 and then 15.
                interval = std::min<std::chrono::milliseconds>(interval + kSlowDownStep, limit);
            } else if (reply.error != "authorization_pending") {
                return std::variant<TokenReply, ServiceErrorReply>(std::move(reply));
            }
        }
        // No wait reaches past the limit: the last one ends on it.
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - clock.now());
        // The cast drops fractions, so less than a millisecond left counts as none.
        if (left <= std::chrono::milliseconds::zero()) return expired();
        // A false result means the stop token ended the wait.
        if (!clock.sleep_for(std::min(interval, left), token)) return shared::runtime::RuntimeError::Cancelled;
    }
}

// Makes one attempt with no retry; a refusal comes back as an error, not as a value as in polling.
// The new reply may lack a refresh token, and the old one is not filled in.
Result<TokenReply> refresh_token_grant(const http::Client& client, const OAuthClient& oauth, const std::string& refresh_token,
                                       const std::string& scope, const std::stop_token& token) {
    const auto request = http::Request::post(oauth.token_url)
                             .form({{"grant_type", "refresh_token"},
                                    {"refresh_token", refresh_token},
                                    {"scope", scope},
                                    {"client_id", oauth.client_id}});
    const auto response = TRY(client.send(request, http::kSignInReplyLimit, token));
    return token_reply(response);
}

}  // namespace launcher::auth::microsoft
