/*
 * Trades a Microsoft access token for a Minecraft one in three dependent requests. The first reply
 * gives a user token and a user hash; the user token buys a second token, and that one together
 * with the hash forms the identity for the login. A failure at any step ends the chain and is
 * returned. HTTP and decoding failures are folded into one error kind, while missing claims and
 * known refusals keep their own. The steps share just the client and the endpoints, and pass
 * everything else along as values.
 */
#include "vendor/minecraft_msa_auth.hpp"

#include <fmt/format.h>

namespace launcher::vendor {

namespace {

using shared::Error;
using shared::Result;
namespace http = shared::http;
namespace json = shared::json;

// Replies carry tokens: their decoding errors must not quote them.
constexpr json::ReadOptions kReplyReading{.redact_values = true};

// The request bodies. Their members are declared in ascending order of their names, the order
// the services' own clients send them in.
struct UserAuthProperties {
    // These spellings match the JSON names given below, as in the other bodies here.
    std::string AuthMethod;
    std::string RpsTicket;
    std::string SiteName;

    static constexpr std::string_view json_name = "UserAuthProperties";
    static constexpr auto json_fields() {
        return std::tuple{json::required("AuthMethod", &UserAuthProperties::AuthMethod),
                          json::required("RpsTicket", &UserAuthProperties::RpsTicket),
                          json::required("SiteName", &UserAuthProperties::SiteName)};
    }
};

struct UserAuthRequest {
    // A nested body: its own json_fields describes the inner object.
    UserAuthProperties Properties;
    std::string RelyingParty;
    std::string TokenType;

    static constexpr std::string_view json_name = "UserAuthRequest";
    static constexpr auto json_fields() {
        return std::tuple{json::required("Properties", &UserAuthRequest::Properties),
                          json::required("RelyingParty", &UserAuthRequest::RelyingParty),
                          json::required("TokenType", &UserAuthRequest::TokenType)};
    }
};

struct XstsProperties {
    std::string SandboxId;
    // A list in the request, though this flow puts exactly one token in it.
    std::vector<std::string> UserTokens;

    static constexpr std::string_view json_name = "XstsProperties";
    static constexpr auto json_fields() {
        return std::tuple{json::required("SandboxId", &XstsProperties::SandboxId),
                          json::required("UserTokens", &XstsProperties::UserTokens)};
    }
};

struct XstsRequest {
    XstsProperties Properties;
    std::string RelyingParty;
    std::string TokenType;

    static constexpr std::string_view json_name = "XstsRequest";
    static constexpr auto json_fields() {
        return std::tuple{json::required("Properties", &XstsRequest::Properties),
                          json::required("RelyingParty", &XstsRequest::RelyingParty),
                          json::required("TokenType", &XstsRequest::TokenType)};
    }
};

struct LoginRequest {
    std::string identityToken;

    static constexpr std::string_view json_name = "LoginRequest";
    static constexpr auto json_fields() { return std::tuple{json::required("identityToken", &LoginRequest::identityToken)}; }
};

// The reply of the first two requests.
struct XboxLiveAuthenticationResponse {
    std::string Token;
    // Claim name to a list of string maps; the user hash sits at "xui", first entry, "uhs".
    std::map<std::string, std::vector<std::map<std::string, std::string>>> DisplayClaims;

    static constexpr std::string_view json_name = "XboxLiveAuthenticationResponse";
    static constexpr auto json_fields() {
        return std::tuple{json::required("Token", &XboxLiveAuthenticationResponse::Token),
                          json::required("DisplayClaims", &XboxLiveAuthenticationResponse::DisplayClaims)};
    }
};

// The body of an XSTS refusal (status 401).
struct XboxLiveAuthenticationResponseError {
    std::string Identity;
    // The codes compared below exceed 2147483647, so a signed 32-bit field could not hold them.
    std::int64_t XErr = 0;
    std::string Message;
    std::string Redirect;

    static constexpr std::string_view json_name = "XboxLiveAuthenticationResponseError";
    static constexpr auto json_fields() {
        return std::tuple{json::required("Identity", &XboxLiveAuthenticationResponseError::Identity),
                          json::required("XErr", &XboxLiveAuthenticationResponseError::XErr),
                          json::required("Message", &XboxLiveAuthenticationResponseError::Message),
                          json::required("Redirect", &XboxLiveAuthenticationResponseError::Redirect)};
    }
};

// XSTS refusals that name what the account lacks.
constexpr std::int64_t kXErrChildAccount = 2148916238;  // 0x8015DC0E
constexpr std::int64_t kXErrNoXboxAccount = 2148916233;  // 0x8015DC09

// Keeps the original error as the cause and repeats its message on the outside. The message is
// copied out first, because the error is moved away in the next statement.
Error request_failed(Error carried) {
    std::string message = carried.message();
    return Error(MinecraftAuthorizationError::RequestFailed, std::move(message)).caused_by(std::move(carried));
}

// A failure of the HTTP client (sending, status, decoding) becomes RequestFailed.
template <class T>
Result<T> carried(Result<T> result) {
    // Success passes through untouched, so a call can be wrapped in place inside TRY.
    if (!result) return request_failed(std::move(result).error());
    return result;
}

}  // namespace

Result<MinecraftAuthenticationResponse> MinecraftAuthorizationFlow::exchange_microsoft_token(
    std::string_view microsoft_access_token, const std::stop_token& token) const {
    // The order is fixed by the data: the second request needs this token, and the login needs
    // this hash as well as the second token. Each TRY returns at once, so no later request is sent
    // after a failure.
    const UserToken user = TRY(xbox_token(microsoft_access_token, token));
    const std::string xsts_token = TRY(xbox_security_token(user.token, token));
    return login(user, xsts_token, token);
}

Result<MinecraftAuthorizationFlow::UserToken> MinecraftAuthorizationFlow::xbox_token(std::string_view microsoft_access_token,
                                                                                  const std::stop_token& token) const {
    // The access token goes into RpsTicket exactly as the caller gave it; nothing is put in front
    // of it here.
    const UserAuthRequest body{
        .Properties = {.AuthMethod = "RPS", .RpsTicket = std::string(microsoft_access_token), .SiteName = endpoints_.site_name},
        .RelyingParty = endpoints_.user_relying_party,
        .TokenType = "JWT",
    };
    const auto response = TRY(carried(client_.send_checked(
        http::Request::post(endpoints_.user_auth_url + "/user/authenticate").json(body), http::kSignInReplyLimit, token)));
    // Not const, so that the token can be moved out of it at the end.
    auto reply = TRY(carried(response.json<XboxLiveAuthenticationResponse>(kReplyReading)));

    // A reply of {"xui": [{"uhs": "12"}]} gives the hash "12". The key, a first entry and its
    // "uhs" are checked in turn, since front() on an empty list would be undefined; a gap in any
    // of them is MissingClaims. Later entries are not looked at.
    const auto xui = reply.DisplayClaims.find("xui");
    if (xui == reply.DisplayClaims.end() || xui->second.empty()) return MinecraftAuthorizationError::MissingClaims;
    const auto uhs = xui->second.front().find("uhs");
    if (uhs == xui->second.front().end()) return MinecraftAuthorizationError::MissingClaims;
    // The hash is copied because the iterator gives access to a map still owned by the reply; the
    // token is a separate member and can be moved.
    return UserToken{.token = std::move(reply.Token), .user_hash = uhs->second};
}

Result<std::string> MinecraftAuthorizationFlow::xbox_security_token(const std::string& user_token,
                                                                    const std::stop_token& token) const {
    // Same envelope as the first request, but it names the Minecraft relying party and carries the
    // user token in place of the Microsoft one.
    const XstsRequest body{
        .Properties = {.SandboxId = "RETAIL", .UserTokens = {user_token}},
        .RelyingParty = endpoints_.minecraft_relying_party,
        .TokenType = "JWT",
    };
    // Handed to the client below so that a 401 comes back as a response whose body can be read,
    // instead of ending as RequestFailed.
    constexpr long kRefused = 401;
    const auto response = TRY(carried(client_.send_checked(
        http::Request::post(endpoints_.xsts_url + "/xsts/authorize").json(body), http::kSignInReplyLimit, token, kRefused)));
    if (response.status() == kRefused) {
        // Deliberately not wrapped in TRY: a refusal whose body cannot be decoded is still a
        // refusal, and ends as MissingClaims like one with an unknown code.
        const auto refusal = response.json<XboxLiveAuthenticationResponseError>(kReplyReading);
        if (refusal && refusal->XErr == kXErrChildAccount) return MinecraftAuthorizationError::AddToFamily;
        if (refusal && refusal->XErr == kXErrNoXboxAccount) return MinecraftAuthorizationError::NoXbox;
        return MinecraftAuthorizationError::MissingClaims;
    }
    auto reply = TRY(carried(response.json<XboxLiveAuthenticationResponse>(kReplyReading)));
    // Just the token is used from this reply; the user hash comes from the first one.
    return std::move(reply.Token);
}

Result<MinecraftAuthenticationResponse> MinecraftAuthorizationFlow::login(const UserToken& user, const std::string& xsts_token,
                                                                          const std::stop_token& token) const {
    // Hash "12" and token "ab" give "XBL3.0 x=12;ab". The hash must belong to the same sign-in as
    // the token, which is why both come from one run of the chain.
    const LoginRequest body{.identityToken = fmt::format("XBL3.0 x={};{}", user.user_hash, xsts_token)};
    const auto response = TRY(carried(client_.send_checked(
        http::Request::post(endpoints_.minecraft_services_url + "/authentication/login_with_xbox").json(body), http::kSignInReplyLimit, token)));
    // Decoding is the last thing that can fail, and it too is reported as RequestFailed.
    return carried(response.json<MinecraftAuthenticationResponse>(kReplyReading));
}

}  // namespace launcher::vendor
