/*
 * Tests the device code sign-in, its renewal and the profile check against a fake service. The
 * provider asks for a device code, shows and opens a link with the user code, polls for a
 * Microsoft token and then exchanges it for the token the game uses. Polling waits go through a
 * clock that records them, so the tests compare exact intervals and reach the five minute limit
 * without sitting through it. Tests that run several cases give each its own fake service, which
 * keeps request counts and recorded waits apart.
 */
#include <gtest/gtest.h>

#include "auth/auth_message_provider.hpp"
#include "auth/microsoft.hpp"
#include "support/fake_auth_services.hpp"
#include "support/sign_in_fixture.hpp"

namespace launcher::auth::microsoft {
namespace {

using namespace std::chrono_literals;
using lang::LangMessage;
using test_support::FakeAuthServices;
using test_support::ScriptedReply;
namespace replies = test_support::replies;

// Providers are built anew for each call but use the fixture's endpoints and clock, so requests
// and waits add up across the calls of one test.
class MicrosoftTest : public test_support::SignInFixture {
protected:

    MicrosoftAuthProvider provider() const { return MicrosoftAuthProvider(services.endpoints(), services.clock); }
    shared::Result<AuthStep> authenticate() { return provider().authenticate(messages, stop.get_token()); }
    // Covers the device code and polling without the exchange that follows. Unlike authenticate,
    // it leaves the message in place on success.
    shared::Result<TokenReply> ms_token() { return provider().get_ms_token(messages, stop.get_token()); }
    std::vector<std::chrono::milliseconds> waits() const { return services.clock->sleeps(); }
};

TEST_F(MicrosoftTest, ADeviceCodeSignInShowsTheCodeUntilTheTokenArrivesAndExchangesIt) {
    services.script_microsoft_sign_in();
    const auto step = authenticate();
    ASSERT_TRUE(step.ok()) << step.error().full_description();
    // The access token comes from the end of the exchange, while the refresh token is the
    // Microsoft one, since renewal starts again from there.
    EXPECT_EQ(*step, (AuthStep{AuthStep::HasToken{{.access_token = "MARKER-mc", .refresh_token = "MARKER-ms-refresh"}}}));

    const auto endpoints = services.endpoints();
    const auto device = services.server.requests(test_support::kDeviceCodePath);
    ASSERT_EQ(device.size(), 1U);
    EXPECT_EQ(device[0].field("client_id"), endpoints.msa_client_id);
    EXPECT_EQ(device[0].field("scope"), "service::user.auth.xboxlive.com::MBI_SSL");
    EXPECT_EQ(device[0].field("response_type"), "device_code");
    const auto polls = services.server.requests(test_support::kMsTokenPath);
    // Two polls with one wait between them: the first does not yet bring the token, the second
    // does.
    ASSERT_EQ(polls.size(), 2U);
    EXPECT_EQ(polls[1].field("grant_type"), "urn:ietf:params:oauth:grant-type:device_code");
    EXPECT_EQ(polls[1].field("device_code"), "MARKER-device");
    EXPECT_EQ(polls[1].field("client_id"), endpoints.msa_client_id);
    // The Microsoft token is handed on as it is, with nothing put before it.
    EXPECT_NE(services.server.requests(test_support::kUserAuthPath)[0].body.find(R"("RpsTicket":"MARKER-ms",)"), std::string::npos);

    EXPECT_EQ(waits(), (std::vector<std::chrono::milliseconds>{5s}));  // the first poll at once, the service's default interval
    EXPECT_EQ(messages.get_message(), std::nullopt);                   // cleared once the token arrived
    ASSERT_TRUE(opener.wait_for_calls(1));
    EXPECT_EQ(opener.calls()[0], (std::vector<std::string>{"https://www.microsoft.com/link?otc=ABCD-EFGH"}));
}

TEST_F(MicrosoftTest, PollingWaitsAsTheServiceAndTheConnectionSay) {
    struct Case {
        // Spliced into the JSON of the device code reply. Left empty, the reply has no interval
        // and the default of 5 seconds applies.
        std::string interval;
        std::vector<ScriptedReply> polls;
        std::vector<std::chrono::milliseconds> waits;
    };
    // A slow_down adds 5 seconds for good: 5 becomes 10, then 15, and a pending reply keeps 15. A
    // connection cut off doubles the wait up to 10 seconds: 3 gives 6, then 10 where doubling
    // would give 12. That cap also applies after slow_down, so the last case goes from 15 down to
    // 10.
    const Case cases[] = {
        {"", {replies::slow_down(), replies::slow_down(), replies::pending(), replies::ms_token()}, {10s, 15s, 15s}},
        {R"(,"interval":2)", {replies::pending(), replies::ms_token()}, {2s}},
        {R"(,"interval":3)", {test_support::cut_off(), test_support::cut_off(), test_support::cut_off(), replies::ms_token()}, {6s, 10s, 10s}},
        {"", {replies::slow_down(), replies::slow_down(), test_support::cut_off(), replies::ms_token()}, {10s, 15s, 10s}},
    };
    for (const auto& c : cases) {
        FakeAuthServices fresh;
        fresh.server.script("POST", test_support::kDeviceCodePath, {replies::device_code("https://www.microsoft.com/link", c.interval)});
        fresh.server.script("POST", test_support::kMsTokenPath, c.polls);
        const auto token = MicrosoftAuthProvider(fresh.endpoints(), fresh.clock).get_ms_token(messages, stop.get_token());
        ASSERT_TRUE(token.ok()) << token.error().full_description();
        EXPECT_EQ(token->access_token, "MARKER-ms");
        EXPECT_EQ(fresh.clock->sleeps(), c.waits) << c.interval;
    }
}

TEST_F(MicrosoftTest, NobodyConfirmingWithinFiveMinutesIsATimeoutWhateverTheServiceAllows) {
    services.server.script("POST", test_support::kDeviceCodePath, {replies::device_code()});  // expires_in 900
    // This one reply answers all the polls, as if the user did not react.
    services.server.script("POST", test_support::kMsTokenPath, {replies::pending()});
    const auto token = ms_token();
    ASSERT_FALSE(token.ok());
    EXPECT_TRUE(token.error().is(AuthError::AuthTimeout));
    EXPECT_EQ(token.error().message(), "Timeout during authentication");
    // Polls at 0, 5, ..., 300 seconds; the limit is looked at before each, and no wait passes it.
    EXPECT_EQ(services.server.count(test_support::kMsTokenPath), 61U);
    // Sixty waits of 5 seconds make the 300 second limit, and the poll at 0 makes one poll more
    // than there are waits.
    EXPECT_EQ(waits().size(), 60U);
}

TEST_F(MicrosoftTest, AnyIntervalTheServiceSendsIsKeptBetweenASecondAndTheTimeLeft) {
    struct Case {
        std::string interval;
        std::size_t polls;  // within the 300 seconds, the last one at the limit
    };
    // An interval of 0 is raised to 1 second, giving 300 waits and 301 polls. One of 3600 is cut
    // to the 300 seconds left, giving a poll at the start and one at the limit. The largest values
    // check that converting seconds to a finer unit does not overflow into a short or negative
    // wait.
    const Case cases[] = {
        {"0", 301},
        {"1", 301},
        {"5", 61},
        {"3600", 2},
        {"10000000000", 2},
        {"18446744073709551615", 2},  // 2^64 - 1
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.interval);
        FakeAuthServices fresh;
        fresh.server.script("POST", test_support::kDeviceCodePath,
                            {replies::device_code("https://www.microsoft.com/link", R"(,"interval":)" + c.interval)});
        fresh.server.script("POST", test_support::kMsTokenPath, {replies::pending()});
        const auto token = MicrosoftAuthProvider(fresh.endpoints(), fresh.clock).get_ms_token(messages, stop.get_token());
        ASSERT_FALSE(token.ok());
        EXPECT_TRUE(token.error().is(AuthError::AuthTimeout));
        EXPECT_EQ(fresh.server.count(test_support::kMsTokenPath), c.polls);
        const auto sleeps = fresh.clock->sleeps();
        std::chrono::milliseconds waited{0};
        for (const auto sleep : sleeps) {
            // A wait below a second would let a service's reply turn polling into a busy loop.
            EXPECT_GE(sleep, 1s);
            waited += sleep;
        }
        EXPECT_EQ(waited, 300s);  // the limit is met, not passed
    }
}

TEST_F(MicrosoftTest, TheServicesRefusalsEndPollingAndThePromptStays) {
    struct Case {
        std::string error;
        bool timeout;
    };
    for (const Case& c : {Case{"expired_token", true}, Case{"access_denied", false}}) {
        FakeAuthServices fresh;
        fresh.server.script("POST", test_support::kDeviceCodePath, {replies::device_code()});
        fresh.server.script("POST", test_support::kMsTokenPath, {replies::pending(), replies::oauth_error(c.error)});
        // A prompt for this round alone, so the message found at the end cannot stem from the case
        // before.
        AuthMessageProvider prompt{tasks::GuiContext()};
        const auto token = MicrosoftAuthProvider(fresh.endpoints(), fresh.clock).get_ms_token(prompt, stop.get_token());
        ASSERT_FALSE(token.ok());
        // An expired code means the user took too long, so it is reported like the launcher's own
        // time limit. Other refusals keep the service's error code and description.
        EXPECT_EQ(token.error().is(AuthError::AuthTimeout), c.timeout) << c.error;
        if (!c.timeout) {
            EXPECT_EQ(token.error().message(), "Server returned error response: access_denied: d");
        }
        // The prompt is still there after a refusal, in contrast to a completed sign-in, which
        // clears it.
        EXPECT_EQ(prompt.get_message(), LangMessage::device_auth_message("https://www.microsoft.com/link?otc=ABCD-EFGH", "ABCD-EFGH"));
    }
}

TEST_F(MicrosoftTest, TheLinkCarriesTheUserCodeFormEncodedInItsQuery) {
    struct Case {
        ScriptedReply device;
        std::string link;
    };
    // The code joins an existing query with "&" and otherwise starts one with "?". In "AB CD+1/2"
    // the space becomes a plus, so the real plus and the slash must be escaped as %2B and %2F. The
    // last case has the link under another field name, which is accepted as well.
    const Case cases[] = {
        {replies::device_code("https://www.microsoft.com/link?lc=1033"), "https://www.microsoft.com/link?lc=1033&otc=ABCD-EFGH"},
        {replies::device_code("https://www.microsoft.com/link", "", "AB CD+1/2"), "https://www.microsoft.com/link?otc=AB+CD%2B1%2F2"},
        {replies::device_code("https://www.microsoft.com/link", "", "ABCD-EFGH", "verification_url"),
         "https://www.microsoft.com/link?otc=ABCD-EFGH"},
    };
    for (const auto& c : cases) {
        FakeAuthServices fresh;
        fresh.server.script("POST", test_support::kDeviceCodePath, {c.device});
        // Ends polling at once and leaves the prompt in place, so the link can be read from it.
        fresh.server.script("POST", test_support::kMsTokenPath, {replies::oauth_error("access_denied")});
        AuthMessageProvider prompt{tasks::GuiContext()};
        (void)MicrosoftAuthProvider(fresh.endpoints(), fresh.clock).get_ms_token(prompt, stop.get_token());
        ASSERT_TRUE(prompt.get_message().has_value());
        EXPECT_EQ(prompt.get_message()->url(), c.link);
    }
}

TEST_F(MicrosoftTest, OnlyWebLinksAreOpenedAndALinkThatIsNoUrlEndsTheSignIn) {
    // One reply for each of the two calls below: first a link that is a URL but not a web address,
    // then text that is no URL.
    services.server.script("POST", test_support::kDeviceCodePath, {replies::device_code("file:///etc/passwd"), replies::device_code("no url")});
    services.server.script("POST", test_support::kMsTokenPath, {replies::ms_token()});
    ASSERT_TRUE(ms_token().ok());
    EXPECT_EQ(messages.get_message()->url(), "file:///etc/passwd?otc=ABCD-EFGH");  // shown, not opened

    EXPECT_FALSE(ms_token().ok());
    // Still the one poll from the first call: the second sign-in ended before it asked for a
    // token.
    EXPECT_EQ(services.server.count(test_support::kMsTokenPath), 1U);
    // Opening happens in the background, so a wrongly opened link would need a moment to show up
    // in the calls.
    std::this_thread::sleep_for(100ms);
    EXPECT_TRUE(opener.calls().empty());
}

TEST_F(MicrosoftTest, TheOAuthRequestsFollowNoRedirect) {
    services.server.script("POST", test_support::kDeviceCodePath, {ScriptedReply{.status = 302, .body = ""}});
    const auto token = ms_token();
    ASSERT_FALSE(token.ok());
    // The redirect status itself is reported as the failure. Following it could carry the form
    // fields of the request to another address.
    EXPECT_EQ(token.error().message(), "Server returned an unexpected response (status 302)");
}

TEST_F(MicrosoftTest, ABrowserThatCannotBeOpenedDoesNotStopTheSignIn) {
    // The opening command exits with status 1, and the sign-in must still complete, since the user
    // can follow the shown link by hand.
    test_support::FakeOpener failing(/*exit_status=*/1);
    services.script_microsoft_sign_in();
    EXPECT_TRUE(authenticate().ok());
}

TEST_F(MicrosoftTest, ATokenReplyWithoutRefreshTokenLeavesTheAccountWithoutOne) {
    services.script_exchange();
    services.server.script("POST", test_support::kDeviceCodePath, {replies::device_code()});
    // The first poll brings the token already, but without a refresh token, and the account must
    // then show none.
    services.server.script("POST", test_support::kMsTokenPath, {replies::ms_token(/*with_refresh=*/false)});
    EXPECT_EQ(authenticate().value(), (AuthStep{AuthStep::HasToken{{.access_token = "MARKER-mc", .refresh_token = std::nullopt}}}));
}

TEST_F(MicrosoftTest, ARefreshRenewsWithTheGivenTokenAndKeepsNoneOfTheOld) {
    services.script_exchange();
    // One reply for each refresh below: a success without a new refresh token, then a refusal.
    services.server.script("POST", test_support::kMsTokenPath, {replies::ms_token(/*with_refresh=*/false), replies::oauth_error("expired_token")});
    // The old refresh token is not carried over: if the service sends none, the renewed account
    // has none, and "MARKER-old" must not reappear.
    EXPECT_EQ(provider().refresh("MARKER-old", stop.get_token()).value(),
              (AuthStep{AuthStep::HasToken{{.access_token = "MARKER-mc", .refresh_token = std::nullopt}}}));
    const auto request = services.server.requests(test_support::kMsTokenPath)[0];
    EXPECT_EQ(request.field("grant_type"), "refresh_token");
    EXPECT_EQ(request.field("refresh_token"), "MARKER-old");
    EXPECT_EQ(request.field("scope"), "service::user.auth.xboxlive.com::MBI_SSL");
    EXPECT_EQ(request.field("client_id"), services.endpoints().msa_client_id);

    // A refresh refused as expired is the service's refusal, not the sign-in's time limit.
    const auto refused = provider().refresh("MARKER-old", stop.get_token());
    ASSERT_FALSE(refused.ok());
    // The same expired_token code counts as a timeout while polling for a device code, so the two
    // paths have to treat it differently.
    EXPECT_FALSE(refused.error().is(AuthError::AuthTimeout));
    EXPECT_EQ(refused.error().message(), "Server returned error response: expired_token: d");
}

TEST_F(MicrosoftTest, TheProfileValidatesTheTokenAndItsFailuresKeepTheirStatus) {
    struct Case {
        ScriptedReply reply;
        // Also empty for a decode failure, where the error carries no status; decode_failure tells
        // that case from success.
        std::optional<long> status;  // of the failure; none for success
        bool decode_failure;
    };
    // A profile without a name and one with the name given twice both fail to decode, so neither
    // value of a repeated field is picked silently.
    const Case cases[] = {
        {replies::minecraft_profile("Steve"), std::nullopt, false},
        {replies::status(401), 401, false},
        {replies::status(500), 500, false},
        {replies::json(R"({"id":"x"})"), std::nullopt, true},
        {replies::json(R"({"id":"x","name":"a","name":"b"})"), std::nullopt, true},
    };
    for (const auto& c : cases) {
        FakeAuthServices fresh;
        fresh.server.script("GET", test_support::kProfilePath, {c.reply});
        const auto step = MicrosoftAuthProvider(fresh.endpoints(), fresh.clock).get_user_info("MARKER-mc", stop.get_token());
        // Checked before the outcomes part, because the token must be sent in the failing cases
        // too.
        EXPECT_EQ(fresh.server.requests(test_support::kProfilePath)[0].header("Authorization"), "Bearer MARKER-mc");
        if (!c.status && !c.decode_failure) {
            EXPECT_EQ(step.value(), (AuthStep{AuthStep::Authenticated{{.uuid = "uuid-Steve", .username = "Steve"}}}));
            continue;
        }
        ASSERT_FALSE(step.ok());
        // The pointer is null for errors that did not come from HTTP, so this has to stop the test
        // before the lines below follow it.
        ASSERT_NE(step.error().http(), nullptr);
        EXPECT_EQ(step.error().http()->status, c.status);
        EXPECT_EQ(step.error().http()->kind, c.decode_failure ? shared::HttpErrorKind::Decode : shared::HttpErrorKind::Status);
    }
}

TEST(MicrosoftProvider, NeedsNoAgentAndNamesItself) {
    // Uses the build's real endpoints and the system clock, which is fine because the two getters
    // below send no request.
    const MicrosoftAuthProvider provider(AuthEndpoints::from_build_settings(), system_clock());
    EXPECT_EQ(provider.get_auth_url(), std::nullopt);
    EXPECT_EQ(provider.get_name(), "Microsoft");
}

}  // namespace
}  // namespace launcher::auth::microsoft
