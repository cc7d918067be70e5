/*
 * Signs a player in through a bot. authenticate asks the backend for the bot's name, starts a
 * login, shows the player a link carrying the login code, and then blocks in poll until an access
 * token arrives. get_user_info later exchanges that token for the player's record. The methods
 * share only the configured addresses, the HTTP client and the clock; the codes of one login live
 * in local variables. The stop token passed down to requests and sleeps lets a waiting sign-in be
 * cancelled.
 */
#include "auth/telegram.hpp"

#include <algorithm>
#include <tuple>

#include "auth/auth_message_provider.hpp"
#include "auth/token_safe_reading.hpp"
#include "json/codec.hpp"
#include "runtime/cancelled.hpp"
#include "utils/web_link.hpp"

namespace launcher::auth::telegram {

namespace {

using shared::Error;
using shared::Result;
namespace http = shared::http;
namespace json = shared::json;

// How long to wait before polling again after a poll timed out.
constexpr std::chrono::seconds kPollRetryDelay{1};
// The shortest low-speed limit of a poll.
constexpr std::chrono::minutes kLongPollLimit{5};
// A poll's reply: a sign-in reply whose wait is the poll's own, bounded by the client's low-speed
// limit above rather than by the minute of the other sign-in calls.
constexpr http::BodyLimit kPollReplyLimit{http::kSignInReplyLimit.bytes, http::ReplyTime::FloorOnly};

enum class TelegramError { MissingAccessToken };

constexpr std::string_view error_message(TelegramError error) {
    switch (error) {
        case TelegramError::MissingAccessToken: return "Login reply holds no user access token";
    }
    // Reached only by a value outside the enumeration, as the switch covers each enumerator.
    return "";
}

struct BotInfo {
    std::string bot_username;

    static constexpr std::string_view json_name = "BotInfo";
    static constexpr auto json_fields() { return std::tuple{json::required("bot_username", &BotInfo::bot_username)}; }
};

// The two values part ways: the code goes into the player's link, while the intermediate token
// goes back to the backend with each poll.
struct LoginStartResponse {
    std::string code;
    std::string intermediate_token;

    static constexpr std::string_view json_name = "LoginStartResponse";
    static constexpr auto json_fields() {
        return std::tuple{json::required("code", &LoginStartResponse::code),
                          json::required("intermediate_token", &LoginStartResponse::intermediate_token)};
    }
};

struct PollRequest {
    std::string intermediate_token;

    static constexpr std::string_view json_name = "PollRequest";
    static constexpr auto json_fields() { return std::tuple{json::required("intermediate_token", &PollRequest::intermediate_token)}; }
};

// The poll reply must hold an object "user" with a string "access_token".
struct PollUser {
    // Optional, like the user around it, so that poll can report a missing token as
    // MissingAccessToken.
    std::optional<std::string> access_token;

    static constexpr std::string_view json_name = "PollUser";
    static constexpr auto json_fields() { return std::tuple{json::optional("access_token", &PollUser::access_token)}; }
};

struct PollResponse {
    std::optional<PollUser> user;

    static constexpr std::string_view json_name = "PollResponse";
    static constexpr auto json_fields() { return std::tuple{json::optional("user", &PollResponse::user)}; }
};

// The HTTP client itself gave up waiting.
bool is_client_timeout(const Error& error) { return error.http() != nullptr && error.http()->timeout; }

}  // namespace

http::ClientOptions long_poll_client_options() {
    http::ClientOptions options;
    // Raises the limit but never lowers it: 30 seconds would become 5 minutes, while 10 minutes
    // would stay.
    options.low_speed.time = std::max<std::chrono::milliseconds>(options.low_speed.time, kLongPollLimit);
    return options;
}

// Returns a copy of the stored result, so a failed creation surfaces at each caller's TRY before a
// request is sent.
Result<http::Client> TGAuthProvider::client() const { return client_; }

Result<std::string> TGAuthProvider::get_bot_name(const std::stop_token& token) const {
    const http::Client client = TRY(this->client());
    const auto response = TRY(client.get(auth_base_url_ + "/info", http::kSignInReplyLimit, token));
    auto info = TRY(response.json<BotInfo>(kTokenSafeReading));
    return std::move(info.bot_username);
}

Result<std::string> TGAuthProvider::poll(const std::string& intermediate_token, const std::stop_token& token) const {
    const http::Client client = TRY(this->client());
    // Built once and sent again on each pass, so a retry continues the same login with the same
    // intermediate token.
    const auto request = http::Request::post(auth_base_url_ + "/login/poll").json(PollRequest{intermediate_token});
    for (;;) {
        auto response = client.send_checked(request, kPollReplyLimit, token);
        // Only the client's own timeout leads to another poll. There is no count of tries: the
        // loop ends with a reply, another failure or a stop request.
        if (!response && is_client_timeout(response.error())) {
            // A false return means the wait was cut short by the stop token, so the sign-in ends
            // as cancelled instead of polling again.
            if (!clock_->sleep_for(kPollRetryDelay, token)) return shared::runtime::RuntimeError::Cancelled;
            continue;
        }
        if (!response) return std::move(response).error();
        auto reply = TRY(response->json<PollResponse>(kTokenSafeReading));
        if (!reply.user || !reply.user->access_token) return TelegramError::MissingAccessToken;
        return std::move(*reply.user->access_token);
    }
}

Result<AuthStep> TGAuthProvider::authenticate(AuthMessageProvider& messages, const std::stop_token& token) {
    // Asked for before the login starts, so a failure here leaves no login begun at the backend.
    const std::string bot_username = TRY(get_bot_name(token));
    const http::Client client = TRY(this->client());
    const auto started = TRY(client.send(http::Request::post(auth_base_url_ + "/login/start"), http::kSignInReplyLimit, token));
    const auto login = TRY(started.json<LoginStartResponse>(kTokenSafeReading));

    // Both parts are encoded so that reserved characters can't alter the link: a code "a&b" is
    // sent as "a%26b" and stays one parameter.
    const std::string link = link_base_ + http::percent_encode(bot_username) + "?start=" + http::percent_encode(login.code);
    utils::open_web_link(link);  // the prompt shows the link as well
    // The link must be shown before polling, which blocks until the player has acted on it; if it
    // can't be shown, the sign-in ends here.
    TRY(messages.set_message(lang::LangMessage::auth_message(link)));

    std::string access_token = TRY(poll(login.intermediate_token, token));
    return AuthStep{AuthStep::HasToken{{.access_token = std::move(access_token), .refresh_token = std::nullopt}}};
}

// authenticate stores no refresh token, so the player has to sign in again.
Result<AuthStep> TGAuthProvider::refresh(std::string, const std::stop_token&) { return AuthStep{AuthStep::NeedsAuthentication{}}; }

Result<AuthStep> TGAuthProvider::get_user_info(const std::string& access_token, const std::stop_token& token) {
    const http::Client client = TRY(this->client());
    const auto request = http::Request::get(auth_base_url_ + "/login/profile").header("Authorization", "Bearer " + access_token);
    // A failed request or an unreadable record is returned as an error, not as
    // NeedsAuthentication.
    const auto response = TRY(client.send_checked(request, http::kSignInReplyLimit, token));
    auto user = TRY(response.json<UserInfo>(kTokenSafeReading));
    return AuthStep{AuthStep::Authenticated{std::move(user)}};
}

}  // namespace launcher::auth::telegram
