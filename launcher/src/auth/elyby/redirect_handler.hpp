#pragma once

// What answers the browser's redirect after an elyby sign-in: the request's check, the exchange of
// the authorization code for a token, the reply the browser sees and the result the waiting
// sign-in gets.

#include <optional>
#include <stop_token>
#include <string>
#include <string_view>
#include <variant>

#include "auth/elyby/loopback_listener.hpp"
#include "error/result.hpp"

namespace launcher::auth::elyby {

enum class AuthError {
    InvalidCode,
    InvalidTokenType,
    MissingAccessToken,
    AuthTimeout,
};

constexpr std::string_view error_message(AuthError error) {
    switch (error) {
        case AuthError::InvalidCode: return "Invalid code";
        case AuthError::InvalidTokenType: return "Invalid token type";
        case AuthError::MissingAccessToken: return "Missing access token";
        case AuthError::AuthTimeout: return "Timeout during authentication";
    }
    return "";
}

// The outcome of one handled redirect.
struct TokenResult {
    struct Token {
        std::string access_token;
    };
    // The token endpoint rejected the code: the sign-in waits for another redirect.
    struct InvalidCode {};
    struct Failed {
        shared::Error error;
    };
    std::variant<Token, InvalidCode, Failed> value;
};

// The reply to send, and the result for the sign-in when the request was its redirect.
struct HandledRequest {
    Reply reply;
    std::optional<TokenResult> result;
};

// What one sign-in's handler knows.
struct RedirectContext {
    std::string client_id;
    std::string client_secret;
    std::string redirect_uri;  // as the authorization URL carried it
    std::string state;         // the random value the redirect must bring back
    std::string service_url;   // the elyby account service, no trailing "/"
    std::string display_name;  // the launcher's, for the success page
};

// Anything but a GET of "/" carrying the sign-in's state gets 400 and no result, so neither another
// local program nor a web page can end or steer the sign-in. The redirect's single "code" is
// exchanged: a token gives 302 to the success page, a rejected code 400 "Invalid code", any other
// failure 500 "Internal server error". A redirect without a "code", or with two, fails: no reply.
shared::Result<HandledRequest> handle_request(const RedirectRequest& request, const RedirectContext& context,
                                              const std::stop_token& token);

// Exchanges the authorization code at the token endpoint for an access token.
shared::Result<std::string> exchange_code(const RedirectContext& context, const std::string& code, const std::stop_token& token);

}  // namespace launcher::auth::elyby
