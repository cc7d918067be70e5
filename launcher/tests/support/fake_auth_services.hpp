/*
 * Lets sign-in code run against scripted replies and a clock that does not really wait. A test
 * first scripts the paths its flow will ask for, with the script_ methods or with builders from
 * `replies`, and then passes settings() or telegram_base() to the code under test. Both draw their
 * addresses from the one server that FakeAuthServices owns, so the object has to outlive the flow.
 */
#pragma once

// The account services on one loopback server: the Microsoft account service, Xbox Live user
// authentication and XSTS, the Minecraft services, the elyby account service and a Telegram login
// backend under "/tg". Every token, code and secret in the canned replies holds "MARKER", so a test
// can check that none of them reaches a log line or an error text.

#include <memory>
#include <string>

#include <fmt/format.h>

#include "auth/settings.hpp"
#include "support/fake_clock.hpp"
#include "support/scripted_server.hpp"

namespace test_support {

// The canned bodies spell this word out themselves, so a new value here has to be carried into
// each of them.
inline constexpr std::string_view kMarker = "MARKER";

// Paths of the services.
inline constexpr const char* kDeviceCodePath = "/oauth20_connect.srf";
// Answers every poll of a device-code sign-in, so pending() and ms_token() take turns on this one
// path.
inline constexpr const char* kMsTokenPath = "/oauth20_token.srf";
inline constexpr const char* kUserAuthPath = "/user/authenticate";
inline constexpr const char* kXstsPath = "/xsts/authorize";
inline constexpr const char* kLoginPath = "/authentication/login_with_xbox";
inline constexpr const char* kProfilePath = "/minecraft/profile";
inline constexpr const char* kElyTokenPath = "/api/oauth2/v1/token";
inline constexpr const char* kElyAccountPath = "/api/account/v1/info";
// The Telegram paths include the "/tg" that telegram_base() ends with; the two have to change
// together.
inline constexpr const char* kTgInfoPath = "/tg/info";
inline constexpr const char* kTgStartPath = "/tg/login/start";
inline constexpr const char* kTgPollPath = "/tg/login/poll";
inline constexpr const char* kTgProfilePath = "/tg/login/profile";

// Canned replies.
namespace replies {

inline ScriptedReply json(std::string body, int status = 200) { return ScriptedReply{.status = status, .body = std::move(body)}; }
// Unlike json(), marks the body as plain text, for answers that are not JSON documents.
inline ScriptedReply status(int code, std::string body = "") {
    return ScriptedReply{.status = code, .body = std::move(body), .content_type = "text/plain"};
}

// `extra` adds members (for instance `,"interval":2`).
inline ScriptedReply device_code(std::string verification_uri = "https://www.microsoft.com/link", std::string extra = "",
                                 std::string user_code = "ABCD-EFGH", std::string uri_key = "verification_uri") {
    // Doubled braces come out as single ones, and the last placeholder sits just before the
    // closing brace, so `extra` has to bring its own leading comma: `,"interval":2` ends the body
    // with `"expires_in":900,"interval":2}`. `uri_key` renames the member that holds the address.
    // The arguments go in unescaped, so a quote inside one would break the JSON.
    return json(fmt::format(R"({{"device_code":"MARKER-device","user_code":"{}","{}":"{}","expires_in":900{}}})", user_code, uri_key,
                            verification_uri, extra));
}
// Status 400 also carries the two answers that only mean "keep polling", so a client has to read
// the code in the body to tell them from a real failure.
inline ScriptedReply oauth_error(std::string code) { return json(fmt::format(R"({{"error":"{}","error_description":"d"}})", code), 400); }
inline ScriptedReply pending() { return oauth_error("authorization_pending"); }
inline ScriptedReply slow_down() { return oauth_error("slow_down"); }
// Without a refresh token the member is absent, not null.
inline ScriptedReply ms_token(bool with_refresh = true) {
    return json(with_refresh ? R"({"token_type":"bearer","access_token":"MARKER-ms","refresh_token":"MARKER-ms-refresh","expires_in":3600})"
                             : R"({"token_type":"bearer","access_token":"MARKER-ms","expires_in":3600})");
}
// `display_claims` is put in as raw JSON, so a test can pass `{}` or another shape. Its braces are
// not doubled, because only the format string is parsed for them.
inline ScriptedReply user_auth(std::string display_claims = R"({"xui":[{"uhs":"MARKER-uhs"}]})") {
    return json(fmt::format(R"({{"IssueInstant":"x","Token":"MARKER-xbl","DisplayClaims":{}}})", display_claims));
}
// Holds the same user hash as the default user_auth() reply, so the two steps agree.
inline ScriptedReply xsts() { return json(R"({"Token":"MARKER-xsts","DisplayClaims":{"xui":[{"uhs":"MARKER-uhs"}]}})"); }
// `xerr` goes in without quotes: "5" gives the number `"XErr":5`, and a string value would need
// quotes of its own.
inline ScriptedReply xsts_refusal(std::string xerr) {
    return json(fmt::format(R"({{"Identity":"0","XErr":{},"Message":"","Redirect":"https://start.ui.xboxlive.com/"}})", xerr), 401);
}
// `token_type` is quoted by the format but `expires_in` is not, so the latter can be any JSON
// value, such as `null` or `"soon"` with its quotes.
inline ScriptedReply minecraft_login(std::string token_type = "Bearer", std::string expires_in = "86400") {
    return json(fmt::format(R"({{"username":"u","roles":[],"access_token":"MARKER-mc","token_type":"{}","expires_in":{}}})", token_type,
                            expires_in));
}
// The id follows the name: "Steve" gets "uuid-Steve", so different names are different profiles.
inline ScriptedReply minecraft_profile(std::string name = "Steve") {
    return json(fmt::format(R"({{"id":"uuid-{}","name":"{}","skins":[]}})", name, name));
}
// Both arguments are raw JSON, and the defaults carry their own quotes. Passing `null` gives a
// null member, not the text "null".
inline ScriptedReply ely_token(std::string access_token = R"("MARKER-ely")", std::string token_type = R"("Bearer")") {
    return json(fmt::format(R"({{"access_token":{},"token_type":{},"expires_in":86400}})", access_token, token_type));
}
inline ScriptedReply user_info(std::string name) {
    return json(fmt::format(R"({{"id":1,"uuid":"uuid-{}","username":"{}","registeredAt":0}})", name, name));
}
inline ScriptedReply tg_info() { return json(R"({"bot_username":"sorvel_bot"})"); }
inline ScriptedReply tg_start() { return json(R"({"code":"MARKER-login","intermediate_token":"MARKER-intermediate"})"); }
// Joined by hand, so the braces are not doubled here; `user` is raw JSON, and "null" gives
// `{"user":null}`.
inline ScriptedReply tg_poll(std::string user = R"({"access_token":"MARKER-tg"})") { return json(R"({"user":)" + user + "}"); }

}  // namespace replies

class FakeAuthServices {
public:
    ScriptedServer server;
    // Shared with every AuthSettings made below, so a test sees the sleeps of the code under test
    // and the time they moved on.
    std::shared_ptr<FakeClock> clock = std::make_shared<FakeClock>();

    // Every address of the account backends, pointing here.
    launcher::auth::AuthEndpoints endpoints() const {
        // Members not replaced below keep their build values.
        launcher::auth::AuthEndpoints endpoints = launcher::auth::AuthEndpoints::from_build_settings();
        const std::string base = server.url();
        endpoints.msa_auth_url = base;
        endpoints.xbox_user_auth_url = base;
        endpoints.xbox_xsts_url = base;
        endpoints.minecraft_services_url = base;
        endpoints.elyby_url = base;
        return endpoints;
    }
    launcher::auth::AuthSettings settings(launcher::auth::RedirectLimits limits = {}) const {
        return launcher::auth::AuthSettings{.endpoints = endpoints(), .clock = clock, .redirect_limits = limits};
    }
    std::string telegram_base() const { return server.url("/tg"); }

    // A device-code sign-in the player confirms at the second poll, and a working exchange.
    void script_microsoft_sign_in() {
        server.script("POST", kDeviceCodePath, {replies::device_code()});
        // The first poll is told to wait and the second gets the tokens; the wait between them
        // passes on the fake clock if the code sleeps through it.
        server.script("POST", kMsTokenPath, {replies::pending(), replies::ms_token()});
        script_exchange();
    }
    // Covers user authentication, XSTS and the Minecraft login. The profile path is not scripted
    // here, so a test that goes on to it adds minecraft_profile() itself.
    void script_exchange() {
        server.script("POST", kUserAuthPath, {replies::user_auth()});
        server.script("POST", kXstsPath, {replies::xsts()});
        server.script("POST", kLoginPath, {replies::minecraft_login()});
    }
    // A Telegram backend that confirms every login.
    void script_telegram_login() {
        // The info path is scripted for GET, the other two for POST. kTgProfilePath is left to the
        // test.
        server.script("GET", kTgInfoPath, {replies::tg_info()});
        server.script("POST", kTgStartPath, {replies::tg_start()});
        server.script("POST", kTgPollPath, {replies::tg_poll()});
    }
};

}  // namespace test_support
