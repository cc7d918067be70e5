#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <memory>
#include <thread>

#include "auth/auth_flow.hpp"
#include "auth/elyby/elyby.hpp"
#include "auth/microsoft.hpp"
#include "auth/offline.hpp"
#include "auth/telegram.hpp"
#include "http/request.hpp"
#include "runtime/cancelled.hpp"
#include "support/eventually.hpp"
#include "support/fake_auth_services.hpp"
#include "support/fake_opener.hpp"

namespace launcher::auth {
namespace {

using lang::LangMessage;
using test_support::eventually;
using test_support::FakeAuthServices;
namespace replies = test_support::replies;

tasks::GuiContext counting_context(std::atomic<int>& repaints) { return tasks::GuiContext([&repaints] { ++repaints; }); }

TEST(AuthMessageProvider, OnlySignInPromptsAreShownEachWithARepaint) {
    std::atomic<int> repaints = 0;
    AuthMessageProvider messages(counting_context(repaints));
    EXPECT_EQ(messages.get_message(), std::nullopt);

    ASSERT_TRUE(messages.set_message(LangMessage::auth_message("https://a")).ok());
    ASSERT_TRUE(messages.set_message(LangMessage::device_auth_message("https://b", "CODE")).ok());
    EXPECT_EQ(messages.get_message(), LangMessage::device_auth_message("https://b", "CODE"));
    EXPECT_EQ(repaints, 2);

    const auto refused = messages.set_message(LangMessage::authorize_using("Telegram"));
    ASSERT_FALSE(refused.ok());
    EXPECT_EQ(refused.error().message(), R"(Expected AuthMessage, got AuthorizeUsing("Telegram"))");
    EXPECT_EQ(messages.get_message(), LangMessage::device_auth_message("https://b", "CODE"));

    messages.clear();
    EXPECT_EQ(messages.get_message(), std::nullopt);
    EXPECT_EQ(repaints, 3);
}

TEST(AuthMessageProvider, ANicknameRequestAsksForARepaintOutlivesClearAndEndsWithTheAnswer) {
    std::atomic<int> repaints = 0;
    AuthMessageProvider messages(counting_context(repaints));
    std::stop_source stop;
    auto waiting = std::async(std::launch::async, [&] { return messages.request_offline_nickname(stop.get_token()); });
    ASSERT_TRUE(eventually([&] { return messages.is_nickname_requested(); }));
    EXPECT_EQ(repaints, 1);  // the request opens the nickname window, which an idle window would not draw
    messages.clear();
    EXPECT_TRUE(messages.is_nickname_requested());

    messages.set_offline_nickname("Steve");
    EXPECT_EQ(waiting.get().value(), "Steve");
    EXPECT_FALSE(messages.is_nickname_requested());
}

TEST(AuthMessageProvider, ACancelledNicknameWaitEndsAndLeavesTheRequestCounted) {
    AuthMessageProvider messages{tasks::GuiContext()};
    std::stop_source stop;
    auto waiting = std::async(std::launch::async, [&] { return messages.request_offline_nickname(stop.get_token()); });
    ASSERT_TRUE(eventually([&] { return messages.is_nickname_requested(); }));
    stop.request_stop();
    const auto result = waiting.get();
    ASSERT_FALSE(result.ok());
    EXPECT_TRUE(result.error().is(shared::runtime::RuntimeError::Cancelled));
    EXPECT_TRUE(messages.is_nickname_requested());
}

TEST(PerformAuth, AnOfflineSignInAsksForANicknameThenValidatesIt) {
    AuthMessageProvider messages{tasks::GuiContext()};
    OfflineAuthProvider provider;
    std::stop_source stop;
    auto signing_in = std::async(std::launch::async, [&] { return perform_auth(std::nullopt, provider, messages, stop.get_token()); });
    ASSERT_TRUE(eventually([&] { return messages.is_nickname_requested(); }));
    messages.set_offline_nickname("Steve");
    const auto account = signing_in.get();
    ASSERT_TRUE(account.ok()) << account.error().full_description();
    EXPECT_EQ(*account, (AuthData{.access_token = "Steve",
                                  .refresh_token = std::nullopt,
                                  .user_info = {.uuid = "e9df5bd1-28bb-31c6-8eb0-4ad41f47d874", .username = "Steve"}}));
}

const AuthData kStored{.access_token = "MARKER-stored", .refresh_token = "MARKER-stored-refresh", .user_info = {.uuid = "old", .username = "Old"}};

// A Telegram backend that rejects every token: validations and logins alternate until the loop
// gives up after ten steps, with or without a stored account to start from.
TEST(PerformAuth, ABackendRejectingEveryTokenEndsAfterTenSteps) {
    test_support::FakeOpener opener;
    struct Case {
        std::optional<AuthData> stored;
        std::size_t validations;
        std::size_t logins;
    };
    const Case cases[] = {
        {kStored, 4, 3},       // validate at 1, 4, 7, 10; log in at 3, 6, 9
        {std::nullopt, 3, 4},  // log in at 1, 4, 7, 10; validate at 2, 5, 8
    };
    for (const auto& c : cases) {
        FakeAuthServices services;
        services.script_telegram_login();
        services.server.script("GET", test_support::kTgProfilePath, {replies::status(401)});
        telegram::TGAuthProvider provider(services.telegram_base(), "https://t.me/", shared::http::Client::create(), services.clock);
        AuthMessageProvider messages{tasks::GuiContext()};

        const auto result = perform_auth(c.stored, provider, messages, {});
        ASSERT_FALSE(result.ok());
        EXPECT_TRUE(result.error().is(AuthError::InfiniteAuthLoop));
        EXPECT_EQ(result.error().message(), "Auth loop exceeded max iterations");
        EXPECT_EQ(services.server.count(test_support::kTgProfilePath), c.validations);
        EXPECT_EQ(services.server.count(test_support::kTgStartPath), c.logins);
    }
}

// The Microsoft profile request answers with `status` for the stored token, then accepts the
// renewed one.
TEST(PerformAuth, OnlyAClientErrorOfTheValidationLeadsToARefresh) {
    struct Case {
        int status;
        bool refreshes;
    };
    for (const Case c : {Case{401, true}, Case{400, true}, Case{499, true}, Case{500, false}, Case{524, false}}) {
        FakeAuthServices services;
        services.script_exchange();
        services.server.script("POST", test_support::kMsTokenPath, {replies::ms_token()});
        services.server.script("GET", test_support::kProfilePath, {replies::status(c.status), replies::minecraft_profile("Steve")});
        microsoft::MicrosoftAuthProvider provider(services.endpoints(), services.clock);
        AuthMessageProvider messages{tasks::GuiContext()};

        const auto result = perform_auth(kStored, provider, messages, {});
        EXPECT_EQ(services.server.count(test_support::kMsTokenPath), c.refreshes ? 1U : 0U) << c.status;
        EXPECT_EQ(services.server.count(test_support::kDeviceCodePath), 0U);
        if (!c.refreshes) {
            ASSERT_FALSE(result.ok());
            ASSERT_NE(result.error().http(), nullptr);
            EXPECT_EQ(result.error().http()->status, c.status);
            continue;
        }
        ASSERT_TRUE(result.ok()) << result.error().full_description();
        EXPECT_EQ(*result, (AuthData{.access_token = "MARKER-mc", .refresh_token = "MARKER-ms-refresh",
                                     .user_info = {.uuid = "uuid-Steve", .username = "Steve"}}));
        EXPECT_EQ(services.server.requests(test_support::kMsTokenPath)[0].field("refresh_token"), "MARKER-stored-refresh");
        EXPECT_EQ(services.server.count(test_support::kProfilePath), 2U);
    }
}

TEST(PerformAuth, AFailedRefreshEndsTheSignInWithoutAnInteractiveOne) {
    FakeAuthServices services;
    services.server.script("GET", test_support::kProfilePath, {replies::status(401)});
    services.server.script("POST", test_support::kMsTokenPath, {replies::oauth_error("invalid_grant")});
    microsoft::MicrosoftAuthProvider provider(services.endpoints(), services.clock);
    AuthMessageProvider messages{tasks::GuiContext()};

    const auto result = perform_auth(kStored, provider, messages, {});
    ASSERT_FALSE(result.ok());
    EXPECT_EQ(result.error().message(), "Server returned error response: invalid_grant: d");
    EXPECT_EQ(services.server.count(test_support::kDeviceCodePath), 0U);
}

// With the player withheld, a sign-in ends with PlayerNeeded where it would turn to them, and
// only there: a renewal still happens.
TEST(PerformAuth, AWithheldPlayerEndsTheSignInWhereItWouldAskThem) {
    test_support::FakeOpener opener;
    const AuthData refused_telegram{.access_token = "MARKER-stored", .refresh_token = std::nullopt, .user_info = {.uuid = "u", .username = "Old"}};
    struct Case {
        const char* name;
        std::optional<AuthData> stored;
        bool microsoft;
        bool signed_in;
    };
    const Case cases[] = {
        {"a refused Telegram token", refused_telegram, false, false},
        {"no stored account", std::nullopt, false, false},
        {"a refused Microsoft token with a refresh token", kStored, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FakeAuthServices services;
        services.script_telegram_login();
        services.server.script("GET", test_support::kTgProfilePath, {replies::status(401)});
        services.script_exchange();
        services.server.script("POST", test_support::kMsTokenPath, {replies::ms_token()});
        services.server.script("GET", test_support::kProfilePath, {replies::status(401), replies::minecraft_profile("Steve")});
        std::unique_ptr<AuthProvider> provider;
        if (c.microsoft) {
            provider = std::make_unique<microsoft::MicrosoftAuthProvider>(services.endpoints(), services.clock);
        } else {
            provider = std::make_unique<telegram::TGAuthProvider>(services.telegram_base(), "https://t.me/", shared::http::Client::create(),
                                                                  services.clock);
        }
        AuthMessageProvider messages{tasks::GuiContext()};

        const auto result = perform_auth(c.stored, *provider, messages, {}, PlayerPrompt::Withheld);
        EXPECT_EQ(result.ok(), c.signed_in);
        if (!result.ok()) {
            EXPECT_TRUE(result.error().is(AuthError::PlayerNeeded));
            EXPECT_EQ(result.error().message(), "Signing in again needs the player");
        }
        EXPECT_EQ(services.server.count(test_support::kTgStartPath) + services.server.count(test_support::kDeviceCodePath), 0U);
        EXPECT_FALSE(messages.get_message().has_value());
        EXPECT_TRUE(opener.calls().empty());
    }
}

// A backend whose validation fails with its own error carrying a 401 among its causes.
class WrappingProvider final : public AuthProvider {
public:
    std::atomic<int> refreshes = 0;
    shared::Result<AuthStep> authenticate(AuthMessageProvider&, const std::stop_token&) override { return shared::Error("no"); }
    shared::Result<AuthStep> refresh(std::string, const std::stop_token&) override {
        ++refreshes;
        return shared::Error("no");
    }
    shared::Result<AuthStep> get_user_info(const std::string&, const std::stop_token&) override {
        const shared::Error status = shared::Error::http({.kind = shared::HttpErrorKind::Status, .status = 401, .url = "u"}, "401");
        return status.context("Backend failure");
    }
    std::optional<std::string> get_auth_url() const override { return std::nullopt; }
    std::string get_name() const override { return "Wrapping"; }
};

TEST(PerformAuth, AStatusAmongABackendErrorsCausesIsNoRejectedToken) {
    WrappingProvider provider;
    AuthMessageProvider messages{tasks::GuiContext()};
    const auto result = perform_auth(kStored, provider, messages, {});
    ASSERT_FALSE(result.ok());
    EXPECT_EQ(result.error().message(), "Backend failure");
    EXPECT_EQ(provider.refreshes, 0);
}

TEST(BearerRequests, ATokenThatWouldAddHeaderLinesFailsBeforeAnythingIsSent) {
    FakeAuthServices services;
    services.server.script("GET", test_support::kProfilePath, {replies::minecraft_profile()});
    services.server.script("GET", test_support::kElyAccountPath, {replies::user_info("Steve")});
    services.server.script("GET", test_support::kTgProfilePath, {replies::user_info("Steve")});
    microsoft::MicrosoftAuthProvider microsoft(services.endpoints(), services.clock);
    elyby::ElyByAuthProvider elyby("id", "secret", services.endpoints(), {});
    telegram::TGAuthProvider telegram(services.telegram_base(), "https://t.me/", shared::http::Client::create(), services.clock);
    // A stored account file or a service reply could hold such a token.
    const std::string token = "MARKER\r\nX-Injected: 1";
    for (AuthProvider* provider : std::initializer_list<AuthProvider*>{&microsoft, &elyby, &telegram}) {
        SCOPED_TRACE(provider->get_name());
        const auto step = provider->get_user_info(token, {});
        ASSERT_FALSE(step.ok());
        EXPECT_TRUE(step.error().is(shared::http::RequestError::UnsafeHeader));
        EXPECT_EQ(step.error().full_description().find("MARKER"), std::string::npos);
    }
    EXPECT_TRUE(services.server.paths().empty());
    EXPECT_TRUE(microsoft.get_user_info("MARKER-mc", {}).ok());
}

}  // namespace
}  // namespace launcher::auth
