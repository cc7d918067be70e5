/*
 * Runs the Microsoft sign-in as a chain: a device code is shown to the player, polling turns it
 * into Microsoft tokens, and exchange turns the Microsoft access token into a Minecraft services
 * token. refresh enters the chain later, with a refresh token in place of the device code, and
 * shares exchange with authenticate. get_user_info takes the Minecraft token that either of them
 * returned. The first failing step ends the operation with its error.
 */
#include "auth/microsoft.hpp"

#include "auth/auth_message_provider.hpp"
#include "auth/token_safe_reading.hpp"
#include "utils/web_link.hpp"
#include "vendor/minecraft_msa_auth.hpp"

namespace launcher::auth::microsoft {

namespace {

using shared::Result;
namespace http = shared::http;
namespace json = shared::json;

// The OAuth requests must not follow redirects.
Result<http::Client> oauth_http_client() { return http::Client::create({.follow_redirects = false}); }

// The part of the profile reply that get_user_info needs; both members are required.
struct MinecraftProfileResponse {
    std::string id;
    std::string name;

    static constexpr std::string_view json_name = "MinecraftProfileResponse";
    static constexpr auto json_fields() {
        return std::tuple{json::required("id", &MinecraftProfileResponse::id), json::required("name", &MinecraftProfileResponse::name)};
    }
};

}  // namespace

// The order matters: the link and code exist only after the device authorization, and the prompt
// must be up before polling starts, because polling blocks until the player confirms, the limit
// passes or the sign-in is stopped.
Result<TokenReply> MicrosoftAuthProvider::get_ms_token(AuthMessageProvider& messages, const std::stop_token& token) const {
    const OAuthClient oauth = get_oauth_client(endpoints_);
    const http::Client device_client = TRY(oauth_http_client());
    const DeviceAuthorization device = TRY(request_device_authorization(device_client, oauth, endpoints_.xbox_scope, token));

    // The user code travels in the link as the "otc" parameter, and the message carries it
    // separately too.
    const std::string link = TRY(http::append_query_pair(device.verification_uri, "otc", device.user_code));
    utils::open_web_link(link);  // the prompt shows the link as well
    TRY(messages.set_message(lang::LangMessage::device_auth_message(link, device.user_code)));

    const http::Client polling_client = TRY(oauth_http_client());
    auto outcome = TRY(poll_device_token(polling_client, oauth, device, *clock_, kPollingLimit, token));
    // A refusal is a value here, not an error, so that its code can be examined. Failures of the
    // polling itself have already left through TRY.
    if (auto* refusal = std::get_if<ServiceErrorReply>(&outcome)) {
        // Covers both the service's own expiry and the local limit, since poll_device_token
        // reports the limit under the same code.
        if (refusal->error == "expired_token") return AuthError::AuthTimeout;
        return service_error(*refusal);
    }
    return std::get<TokenReply>(std::move(outcome));
}

// Takes a Microsoft access token and gives the Minecraft one. It uses a client with default
// settings, because the rule against redirects concerns the OAuth requests alone.
Result<std::string> MicrosoftAuthProvider::exchange(const std::string& microsoft_access_token, const std::stop_token& token) const {
    const http::Client client = TRY(http::Client::create());
    const vendor::MinecraftAuthorizationFlow flow(client, {.user_auth_url = endpoints_.xbox_user_auth_url,
                                                           .xsts_url = endpoints_.xbox_xsts_url,
                                                           .minecraft_services_url = endpoints_.minecraft_services_url,
                                                           .site_name = endpoints_.xbox_site_name,
                                                           .user_relying_party = endpoints_.xbox_relying_party,
                                                           .minecraft_relying_party = endpoints_.minecraft_relying_party});
    auto minecraft = TRY(flow.exchange_microsoft_token(microsoft_access_token, token));
    return std::move(minecraft.access_token);
}

Result<AuthStep> MicrosoftAuthProvider::authenticate(AuthMessageProvider& messages, const std::stop_token& token) {
    TokenReply microsoft_tokens = TRY(get_ms_token(messages, token));
    // Reached only with the Microsoft tokens in hand, so the prompt is already gone while the
    // exchange runs.
    messages.clear();
    std::string access_token = TRY(exchange(microsoft_tokens.access_token, token));
    // The two tokens come from different services: the access token from exchange, the refresh
    // token from the Microsoft reply, where it may be absent.
    return AuthStep{AuthStep::HasToken{{.access_token = std::move(access_token), .refresh_token = std::move(microsoft_tokens.refresh_token)}}};
}

Result<AuthStep> MicrosoftAuthProvider::refresh(std::string refresh_token, const std::stop_token& token) {
    const http::Client client = TRY(oauth_http_client());
    // Asks for the same scope as the device-code sign-in. The renewed access token is again a
    // Microsoft one and has to pass through exchange before the Minecraft services can use it.
    TokenReply renewed = TRY(refresh_token_grant(client, get_oauth_client(endpoints_), refresh_token, endpoints_.xbox_scope, token));
    std::string access_token = TRY(exchange(renewed.access_token, token));
    // The refresh token passed in is not kept: a reply without one leaves the account without one.
    return AuthStep{AuthStep::HasToken{{.access_token = std::move(access_token), .refresh_token = std::move(renewed.refresh_token)}}};
}

// Expects the Minecraft services token, not the Microsoft one.
Result<AuthStep> MicrosoftAuthProvider::get_user_info(const std::string& access_token, const std::stop_token& token) {
    const http::Client client = TRY(http::Client::create());
    const auto request = http::Request::get(endpoints_.minecraft_services_url + "/minecraft/profile")
                             .header("Authorization", "Bearer " + access_token);
    const auto response = TRY(client.send_checked(request, http::kSignInReplyLimit, token));
    auto profile = TRY(response.json<MinecraftProfileResponse>(kTokenSafeReading));
    return AuthStep{AuthStep::Authenticated{{.uuid = std::move(profile.id), .username = std::move(profile.name)}}};
}

}  // namespace launcher::auth::microsoft
