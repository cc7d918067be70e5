/*
 * Signs a player in through the browser: it listens on a loopback port, opens the service's page
 * with a random state, and answers requests until one brings a token or a failure, or time runs
 * out. The listener comes first because its port is part of the link. handle_request judges each
 * redirect and supplies the reply, and the loop here acts on its result. The token obtained is
 * then checked by get_user_info, which sends it as a bearer token.
 */
#include "auth/elyby/elyby.hpp"

#include <openssl/rand.h>

#include <array>

#include "auth/auth_message_provider.hpp"
#include "auth/elyby/loopback_listener.hpp"
#include "auth/elyby/redirect_handler.hpp"
#include "auth/token_safe_reading.hpp"
#include "files/hex.hpp"
#include "http/client.hpp"
#include "utils/web_link.hpp"

namespace launcher::auth::elyby {

namespace {

using shared::Error;
using shared::Result;
namespace http = shared::http;

// 128 random bits as hexadecimal text: the value the redirect must bring back.
Result<std::string> random_state() {
    // 16 bytes become 32 hexadecimal digits. RAND_bytes reports success only with 1; any other
    // value ends the sign-in before a link is built.
    std::array<unsigned char, 16> bytes{};
    if (RAND_bytes(bytes.data(), static_cast<int>(bytes.size())) != 1) return Error("Failed to generate a random sign-in state");
    return shared::files::lower_hex(bytes.data(), bytes.size());
}

}  // namespace

Result<AuthStep> ElyByAuthProvider::authenticate(AuthMessageProvider& messages, const std::stop_token& token) {
    LoopbackListener listener = TRY(LoopbackListener::bind());
    std::string state = TRY(random_state());
    const RedirectContext context{
        .client_id = client_id_,
        .client_secret = client_secret_,
        // The host name, not the address: the service accepts only this form.
        .redirect_uri = "http://localhost:" + std::to_string(listener.port()) + "/",
        .state = std::move(state),
        .service_url = endpoints_.elyby_url,
        .display_name = endpoints_.display_name,
    };
    // The redirect address and state are read from the context that handle_request receives later,
    // so the link and the handling of the redirect use the same values. The state is hexadecimal
    // and needs no escaping.
    const std::string url = endpoints_.elyby_url + "/oauth2/v1?client_id=" + http::percent_encode(client_id_) +
                            "&redirect_uri=" + context.redirect_uri +
                            "&response_type=code&scope=account_info%20minecraft_server_session&prompt=select_account&state=" +
                            context.state;
    utils::open_web_link(url);  // the prompt shows the link as well
    TRY(messages.set_message(lang::LangMessage::auth_message(url)));

    // Requests that are not this sign-in's redirect neither end the wait nor extend it.
    auto deadline = std::chrono::steady_clock::now() + limits_.redirect;
    for (;;) {
        // An empty result means the deadline passed; a stop or a listener failure leaves through
        // TRY.
        auto incoming = TRY(listener.next_request(deadline, limits_.request, token));
        if (!incoming) return AuthError::AuthTimeout;
        if (std::holds_alternative<MalformedRequest>(incoming->request)) {
            incoming->connection.send(Reply{.status = 400, .location = std::nullopt, .body = "Bad Request"}, limits_.request, token);
            continue;
        }
        HandledRequest handled = TRY(handle_request(std::get<RedirectRequest>(incoming->request), context, token));
        // Sent before the result is acted on, so the browser gets its page even when the next
        // lines return and close the connection.
        incoming->connection.send(handled.reply, limits_.request, token);
        if (!handled.result) continue;

        auto& result = handled.result->value;
        if (auto* obtained = std::get_if<TokenResult::Token>(&result)) {
            return AuthStep{AuthStep::HasToken{{.access_token = std::move(obtained->access_token), .refresh_token = std::nullopt}}};
        }
        if (auto* failed = std::get_if<TokenResult::Failed>(&result)) return std::move(failed->error);
        // With a limit of 60 seconds, a code rejected after 50 leaves another 60 to try again, not
        // 10.
        deadline = std::chrono::steady_clock::now() + limits_.redirect;  // a rejected code: wait afresh
    }
}

// Asking for authentication instead of failing keeps the sign-in going, as the loop ends on an
// error from refresh.
Result<AuthStep> ElyByAuthProvider::refresh(std::string, const std::stop_token&) { return AuthStep{AuthStep::NeedsAuthentication{}}; }

Result<AuthStep> ElyByAuthProvider::get_user_info(const std::string& access_token, const std::stop_token& token) {
    const http::Client client = TRY(http::Client::create());
    const auto request = http::Request::get(endpoints_.elyby_url + "/api/account/v1/info").header("Authorization", "Bearer " + access_token);
    // The client's error is passed on unwrapped, because the sign-in loop starts a refresh only
    // for the client's own 4xx status error.
    const auto response = TRY(client.send_checked(request, http::kSignInReplyLimit, token));
    auto user = TRY(response.json<UserInfo>(kTokenSafeReading));
    return AuthStep{AuthStep::Authenticated{std::move(user)}};
}

}  // namespace launcher::auth::elyby
