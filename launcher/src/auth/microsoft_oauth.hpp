#pragma once

// The OAuth 2.0 client of the Microsoft account service: the device authorization grant
// (RFC 8628) and the refresh-token grant (RFC 6749), for a public client (no secret; the client id
// travels in every form body).

#include <chrono>
#include <optional>
#include <stop_token>
#include <string>
#include <variant>

#include "auth/clock.hpp"
#include "auth/settings.hpp"
#include "error/result.hpp"
#include "http/client.hpp"

namespace launcher::auth::microsoft {

struct OAuthClient {
    std::string client_id;
    std::string device_authorization_url;
    std::string token_url;
};

OAuthClient get_oauth_client(const AuthEndpoints& endpoints);

// The service's answer to a device authorization request.
struct DeviceAuthorization {
    std::string device_code;
    std::string user_code;
    std::string verification_uri;
    std::chrono::seconds interval{5};  // the service's, kept within 1 second and 1 hour
};

// A token reply.
struct TokenReply {
    std::string access_token;
    std::optional<std::string> refresh_token;
};

// An error reply of the service ("error" and its description).
struct ServiceErrorReply {
    std::string error;
    std::optional<std::string> error_description;
};

// "Server returned error response: <error>[: <description>]".
shared::Error service_error(const ServiceErrorReply& reply);

// The OAuth requests go through `client`, which follows no redirect. A reply that is neither the
// expected record nor an error reply fails as unreadable.
shared::Result<DeviceAuthorization> request_device_authorization(const shared::http::Client& client, const OAuthClient& oauth,
                                                                 const std::string& scope, const std::stop_token& token);

// Polls the token endpoint until the player has confirmed: the first poll at once, then after the
// current interval ("slow_down" adds 5 seconds, a failed request doubles it up to 10 seconds), but
// never past `limit` after polling began: once it has passed, polling ends as if the service had
// answered "expired_token". An error reply other than "authorization_pending" and "slow_down" ends
// it too.
shared::Result<std::variant<TokenReply, ServiceErrorReply>> poll_device_token(const shared::http::Client& client,
                                                                              const OAuthClient& oauth,
                                                                              const DeviceAuthorization& device,
                                                                              const Clock& clock, std::chrono::seconds limit,
                                                                              const std::stop_token& token);

// Renews the tokens; an error reply fails with service_error.
shared::Result<TokenReply> refresh_token_grant(const shared::http::Client& client, const OAuthClient& oauth,
                                               const std::string& refresh_token, const std::string& scope,
                                               const std::stop_token& token);

}  // namespace launcher::auth::microsoft
