/*
 * Drives the Telegram login against scripted services: fetch the bot's name, start a login, send
 * the player to a link, then poll until a token arrives. Pauses between polls go through a fake
 * clock, which records them for the tests to inspect. Messages, the stop source and the link
 * opener come from the shared fixture. Besides the normal path, the tests cover unusable poll
 * answers, polls that time out and the profile check of a finished token.
 */
#include <gtest/gtest.h>

#include <future>

#include "auth/auth_message_provider.hpp"
#include "auth/telegram.hpp"
#include "runtime/cancelled.hpp"
#include "support/eventually.hpp"
#include "support/fake_auth_services.hpp"
#include "support/sign_in_fixture.hpp"

namespace launcher::auth::telegram {
namespace {

using namespace std::chrono_literals;
using lang::LangMessage;
using test_support::FakeAuthServices;
using test_support::ScriptedReply;
namespace replies = test_support::replies;

class TelegramTest : public test_support::SignInFixture {
protected:

    // The result of creating the client is handed over as it is, without unwrapping it. The
    // options let a test shorten the client's time limits.
    TGAuthProvider provider(std::string base, shared::http::ClientOptions options = {}) const {
        return TGAuthProvider(std::move(base), "https://t.me/", shared::http::Client::create(options), services.clock);
    }
    TGAuthProvider provider() const { return provider(services.telegram_base()); }
};

TEST_F(TelegramTest, TheLoginSendsThePlayerToTheBotAndPollsForTheToken) {
    services.script_telegram_login();
    const auto step = provider().authenticate(messages, stop.get_token());
    ASSERT_TRUE(step.ok()) << step.error().full_description();
    EXPECT_EQ(*step, (AuthStep{AuthStep::HasToken{{.access_token = "MARKER-tg", .refresh_token = std::nullopt}}}));

    // The link is put together from two replies, the bot's name and the login code, and the same
    // text must reach both the message and the opener.
    const std::string link = "https://t.me/sorvel_bot?start=MARKER-login";
    EXPECT_EQ(messages.get_message(), LangMessage::auth_message(link));  // stays until the accounts state clears it
    ASSERT_TRUE(opener.wait_for_calls(1));
    EXPECT_EQ(opener.calls()[0], std::vector<std::string>{link});
    const auto poll = services.server.requests(test_support::kTgPollPath);
    // The first poll already brings the token, so a second request would mean that polling went on
    // after success.
    ASSERT_EQ(poll.size(), 1U);
    EXPECT_EQ(poll[0].body, R"({"intermediate_token":"MARKER-intermediate"})");
    EXPECT_EQ(poll[0].header("Content-Type"), "application/json");
}

TEST_F(TelegramTest, TheBaseIsUsedAsConfiguredAndTheLinksPartsAreEscaped) {
    // The base ends in a slash and the provider adds another, hence the double one in the scripted
    // paths: the configured base is not trimmed.
    services.server.script("GET", "/tg//info", {replies::json(R"({"bot_username":"a&b c"})", 500)});  // the status is not looked at
    services.server.script("POST", "/tg//login/start", {replies::json(R"({"code":"x+y/z","intermediate_token":"i"})")});
    services.server.script("POST", "/tg//login/poll", {replies::tg_poll()});
    ASSERT_TRUE(provider(services.server.url("/tg/")).authenticate(messages, stop.get_token()).ok());
    // Each part is escaped on its own. The ampersand, space, plus and slash become %26, %20, %2B
    // and %2F, so none of them can change the structure of the link.
    EXPECT_EQ(messages.get_message()->url(), "https://t.me/a%26b%20c?start=x%2By%2Fz");
}

TEST_F(TelegramTest, APollAnswerWithoutAUserTokenEndsTheLogin) {
    // Covers a missing or null user, a user without a usable token, a body of the wrong shape, and
    // error statuses. None of them may be taken for "not yet" and polled again.
    const ScriptedReply answers[] = {
        replies::json("{}"),
        replies::json(R"({"user":null})"),
        replies::tg_poll("{}"),
        replies::tg_poll(R"({"access_token":7})"),
        replies::tg_poll(R"("MARKER-tg")"),
        replies::json(R"(["MARKER-tg"])"),
        replies::status(500),
        replies::status(403),
    };
    for (const auto& answer : answers) {
        FakeAuthServices fresh;
        fresh.script_telegram_login();
        // Set after the login script, so this answer takes the place of the helper's successful
        // poll.
        fresh.server.script("POST", test_support::kTgPollPath, {answer});
        const auto step = TGAuthProvider(fresh.telegram_base(), "https://t.me/", shared::http::Client::create(), fresh.clock)
                              .authenticate(messages, stop.get_token());
        ASSERT_FALSE(step.ok()) << answer.body;
        EXPECT_EQ(step.error().full_description().find("MARKER"), std::string::npos) << step.error().full_description();
        if (answer.status >= 400) {
            // Error statuses must stay readable in the failure, because later classification
            // depends on them.
            ASSERT_NE(step.error().http(), nullptr);
            EXPECT_EQ(step.error().http()->status, answer.status);
        }
    }
}

// The short low-speed window covers every request of the sign-in; the ones that are not stalled
// answer at once, far above its floor.
TEST_F(TelegramTest, TimedOutPollsAreRepeatedEverySecondUntilTheSignInStops) {
    services.script_telegram_login();
    services.server.script("POST", test_support::kTgPollPath, {test_support::stalled()});
    // A transfer below one byte per second for one second is given up, so each stalled poll costs
    // about a second of real time.
    auto tg = provider(services.telegram_base(), {.low_speed = {.bytes_per_second = 1, .time = 1s}});
    // The login blocks while it polls, so it runs on a second thread and this one is free to watch
    // the server and request the stop.
    auto signing_in = std::async(std::launch::async, [&] { return tg.authenticate(messages, stop.get_token()); });
    ASSERT_TRUE(test_support::eventually([&] { return services.server.count(test_support::kTgPollPath) >= 3; }));
    stop.request_stop();
    const auto step = signing_in.get();
    ASSERT_FALSE(step.ok());
    EXPECT_TRUE(step.error().is(shared::runtime::RuntimeError::Cancelled));
    for (const auto wait : services.clock->sleeps()) EXPECT_EQ(wait, 1s);
    // Three polls have at least two pauses between them. An exact count is not possible, as the
    // stop may arrive at any point of the cycle.
    EXPECT_GE(services.clock->sleeps().size(), 2U);
}

TEST_F(TelegramTest, TheProfileValidatesTheTokenAndRefreshingAsksNothing) {
    // The two replies are used in turn: the first check succeeds, the second meets the 401.
    services.server.script("GET", test_support::kTgProfilePath, {replies::user_info("Steve"), replies::status(401)});
    auto tg = provider();
    EXPECT_EQ(tg.get_user_info("MARKER-tg", {}).value(), (AuthStep{AuthStep::Authenticated{{.uuid = "uuid-Steve", .username = "Steve"}}}));
    EXPECT_EQ(services.server.requests(test_support::kTgProfilePath)[0].header("Authorization"), "Bearer MARKER-tg");
    // The provider passes the rejection on as an HTTP error with its status and does not turn it
    // into a request to sign in again.
    EXPECT_EQ(tg.get_user_info("MARKER-tg", {}).error().http()->status, 401);
    EXPECT_EQ(tg.refresh("MARKER-tg", {}).value(), AuthStep{AuthStep::NeedsAuthentication{}});
    // Two requests for three calls: refreshing answered without contacting the service.
    EXPECT_EQ(services.server.paths().size(), 2U);
}

}  // namespace
}  // namespace launcher::auth::telegram
