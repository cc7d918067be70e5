/*
 * Tests the browser sign-in at three levels: the form query parser, the handler of a single
 * redirect request, and the provider with its real loopback listener. In the full sign-in the
 * provider runs on another thread and publishes a link; the test takes the port and state from
 * that link, plays the browser against the port, and then reads the outcome from the future. A
 * fake service answers the token and account requests with scripted replies and records what it
 * was sent. The listener tests rely on real time, so their limits are chosen to leave room for a
 * slow machine.
 */
#include <gtest/gtest.h>

#include <cerrno>
#include <future>
#include <memory>
#include <regex>

#include "auth/auth_message_provider.hpp"
#include "auth/elyby/elyby.hpp"
#include "auth/elyby/redirect_handler.hpp"
#include "auth/form_query.hpp"
#include "runtime/cancelled.hpp"
#include "support/eventually.hpp"
#include "support/fake_auth_services.hpp"
#include "support/raw_browser.hpp"
#include "support/sign_in_fixture.hpp"
#include "utils/connect_error.hpp"

namespace launcher::auth::elyby {
namespace {

using namespace std::chrono_literals;
using test_support::browse;
using test_support::FakeAuthServices;
using test_support::get_request;
using test_support::ScriptedReply;
namespace replies = test_support::replies;

// Parsing does not fail on odd input. Empty pairs are skipped, a name without "=" gets an empty
// value, and a pair splits at its first "=", so "k=v=w" gives the value "v=w".
TEST(FormQuery, DecodesPairsAsFormsDo) {
    using Pairs = std::vector<std::pair<std::string, std::string>>;
    struct Case {
        std::string query;
        Pairs pairs;
    };
    // "a%2Bb+c" becomes "a+b c": a bare plus is a space and an escaped one stays a plus.
    // Incomplete or non-hex escapes are kept as written, and the byte FF, which is not valid
    // UTF-8, turns into the replacement character EF BF BD.
    const Case cases[] = {
        {"code=a%2Bb+c&state=s", {{"code", "a+b c"}, {"state", "s"}}},
        {"&&code=x&&", {{"code", "x"}}},
        {"flag&k=v=w", {{"flag", ""}, {"k", "v=w"}}},
        {"a=%zz%4", {{"a", "%zz%4"}}},
        {"n%61me=%FF", {{"name", "\xEF\xBF\xBD"}}},
        {"", {}},
    };
    for (const auto& c : cases) EXPECT_EQ(parse_form_query(c.query), c.pairs) << c.query;
}

// The handler of one redirect, with the token endpoint of the fake service.
class RedirectHandlerTest : public ::testing::Test {
protected:
    // Declared before context, whose initializer reads the server's URL.
    FakeAuthServices services;
    RedirectContext context{.client_id = "id",
                            .client_secret = "MARKER-secret",
                            .redirect_uri = "http://localhost:1234/",
                            .state = "S",
                            .service_url = services.server.url(),
                            .display_name = "Sorvel Launcher"};

    // Runs one request through the handler without a socket, so a test sees the browser's reply
    // and the sign-in's result side by side.
    shared::Result<HandledRequest> handle(std::string target, std::string method = "GET") {
        return handle_request(RedirectRequest{.method = std::move(method), .target = std::move(target)}, context, {});
    }
};

TEST_F(RedirectHandlerTest, OnlyThisSignInsRedirectIsServedAnythingElseGets400) {
    // A good token is ready on purpose: a foreign request that slipped through would be exchanged
    // successfully and show up in the count at the end.
    services.server.script("POST", test_support::kElyTokenPath, {replies::ely_token()});
    // The requests differ from the real redirect in one or more ways: a wrong, missing or repeated
    // state, another path even with the right query, another method, or no query at all.
    const std::pair<std::string, std::string> foreign[] = {
        {"GET", "/?code=C&state=T"}, {"GET", "/?code=C"}, {"GET", "/?code=C&state=S&state=S"}, {"GET", "/favicon.ico"},
        {"GET", "/favicon.ico?code=C&state=S"}, {"POST", "/?code=C&state=S"}, {"GET", "/"},
    };
    for (const auto& [method, target] : foreign) {
        const auto handled = handle(target, method);
        ASSERT_TRUE(handled.ok()) << target;
        EXPECT_EQ(handled->reply.status, 400) << method << " " << target;
        // No result means the sign-in is still undecided, so whoever is waiting for the redirect
        // goes on waiting.
        EXPECT_FALSE(handled->result.has_value()) << target;
    }
    EXPECT_EQ(services.server.count(test_support::kElyTokenPath), 0U);
}

TEST_F(RedirectHandlerTest, ARedirectNeedsExactlyOneCodeAndAnEmptyOneCounts) {
    services.server.script("POST", test_support::kElyTokenPath, {replies::ely_token()});
    // The state matches here, so this is this sign-in's own redirect and a missing code is an
    // error of the whole call, not a 400 reply.
    EXPECT_EQ(handle("/?error=access_denied&state=S").error().message(), "missing field `code`");
    EXPECT_EQ(handle("/?code=a&code=b&state=S").error().message(), "duplicate field `code`");
    EXPECT_EQ(services.server.count(test_support::kElyTokenPath), 0U);
    // An empty code is still present, so it is passed on and the service decides about it.
    EXPECT_EQ(handle("/?state=S&code=").value().reply.status, 302);
    EXPECT_EQ(services.server.requests(test_support::kElyTokenPath)[0].field("code"), "");
}

TEST_F(RedirectHandlerTest, TheCodeIsExchangedAsDecodedInTheFormsOrder) {
    services.server.script("POST", test_support::kElyTokenPath, {replies::ely_token()});
    const auto handled = handle("/?code=a%2Bb+c&extra=1&state=S");
    ASSERT_TRUE(handled.ok()) << handled.error().full_description();
    // The code is decoded from the query to "a+b c" and encoded again for the body, where the
    // space becomes %20 and not a plus. The unknown parameter "extra" is dropped.
    EXPECT_EQ(services.server.requests(test_support::kElyTokenPath)[0].body,
              "client_id=id&client_secret=MARKER-secret&redirect_uri=http%3A%2F%2Flocalhost%3A1234%2F&grant_type=authorization_code"
              "&code=a%2Bb%20c");
    EXPECT_EQ(handled->reply.status, 302);
    // The space in the launcher's name goes into the location unescaped.
    EXPECT_EQ(handled->reply.location, services.server.url() + "/oauth2/code/success?appName=Sorvel Launcher");
    EXPECT_EQ(handled->reply.body, "");
    ASSERT_TRUE(handled->result.has_value());
    EXPECT_EQ(std::get<TokenResult::Token>(handled->result->value).access_token, "MARKER-ely");
}

TEST_F(RedirectHandlerTest, TheTokenRepliesDecideTheBrowsersPageAndTheResult) {
    // The order must match the alternatives of the result's variant, because the value is compared
    // with index() below.
    enum class Outcome { Token, InvalidCode, Failed };
    struct Case {
        std::string name;
        ScriptedReply reply;
        int status;
        Outcome outcome;
        // For a failure without a value here, the kind of error is left unchecked.
        std::optional<AuthError> error;
    };
    // Both the status and the body count: invalid_request with 400 is a rejected code, but with
    // 200 and a valid token it is a success. The token type has to be exactly "Bearer", and a
    // reply lacking it fails on the type even if it carries another error. A token that is a
    // number counts as missing.
    const Case cases[] = {
        {"rejected code", replies::json(R"({"error":"invalid_request","message":"x"})", 400), 400, Outcome::InvalidCode, std::nullopt},
        {"invalid_request with 200", replies::json(R"({"error":"invalid_request","token_type":"Bearer","access_token":"t"})"), 302,
         Outcome::Token, std::nullopt},
        {"other error", replies::json(R"({"error":"server_error"})", 400), 500, Outcome::Failed, AuthError::InvalidTokenType},
        {"lower-case type", replies::ely_token(R"("t")", R"("bearer")"), 500, Outcome::Failed, AuthError::InvalidTokenType},
        {"numeric token", replies::ely_token("12345", R"("Bearer")"), 500, Outcome::Failed, AuthError::MissingAccessToken},
        {"no object", replies::json("[1]"), 500, Outcome::Failed, AuthError::InvalidTokenType},
        {"not json", replies::status(200, "<html>MARKER"), 500, Outcome::Failed, std::nullopt},
    };
    for (const auto& c : cases) {
        FakeAuthServices fresh;
        fresh.server.script("POST", test_support::kElyTokenPath, {c.reply});
        // The context still points at the previous server, so it has to follow the fresh one.
        context.service_url = fresh.server.url();
        const auto handled = handle("/?code=C&state=S");
        ASSERT_TRUE(handled.ok()) << c.name;
        EXPECT_EQ(handled->reply.status, c.status) << c.name;
        ASSERT_TRUE(handled->result.has_value());
        const auto& result = handled->result->value;
        EXPECT_EQ(result.index(), static_cast<std::size_t>(c.outcome)) << c.name;
        if (c.outcome == Outcome::InvalidCode) {
            EXPECT_EQ(handled->reply.body, "Invalid code");
        }
        if (c.outcome != Outcome::Failed) continue;
        // The browser gets a fixed text, while the cause goes into the result for the launcher.
        EXPECT_EQ(handled->reply.body, "Internal server error");
        const auto& error = std::get<TokenResult::Failed>(result).error;
        if (c.error) {
            EXPECT_TRUE(error.is(*c.error)) << c.name << ": " << error.full_description();
        }
        // The reply that is not JSON contains MARKER, so a description that quoted the body would
        // be caught here.
        EXPECT_EQ(error.full_description().find("MARKER"), std::string::npos) << error.full_description();
    }
}

TEST_F(RedirectHandlerTest, AnUnreachableTokenEndpointFailsAsAConnectionFailure) {
    context.service_url = test_support::offline_url("");
    const auto handled = handle("/?code=C&state=S");
    // The call itself succeeds and carries the failure inside its result, so there is still a page
    // to send to the browser.
    ASSERT_TRUE(handled.ok());
    EXPECT_EQ(handled->reply.status, 500);
    EXPECT_TRUE(shared::utils::is_connect_error(std::get<TokenResult::Failed>(handled->result->value).error));
}

// The whole browser sign-in, with the test as the browser.
class ElyBySignInTest : public test_support::SignInFixture {
protected:
    // Kept in the fixture because the task started below uses it through this. Calling start again
    // replaces it, so the earlier sign-in must have finished by then.
    std::unique_ptr<ElyByAuthProvider> provider;

    // Runs the sign-in on its own thread, leaving the test free to act as the browser. The client
    // id contains a space, "&" and "=" so that missing escaping would show in the link. By default
    // the redirect may take 20 seconds, while a silent connection is dropped after 200
    // milliseconds.
    std::future<shared::Result<AuthStep>> start(RedirectLimits limits = {.redirect = 20s, .request = 200ms}) {
        provider = std::make_unique<ElyByAuthProvider>("my id&x=1", "MARKER-secret", services.endpoints(), limits);
        return std::async(std::launch::async, [this] { return provider->authenticate(messages, stop.get_token()); });
    }
    test_support::SignInLink link() {
        // The message appears once the sign-in thread has built its link, so it has to be waited
        // for. It also stays after a timeout, and a test that starts a second sign-in must clear
        // it first.
        EXPECT_TRUE(test_support::eventually([&] { return messages.get_message().has_value(); }));
        return test_support::parse_sign_in_link(messages.get_message()->url()).value();
    }
    // Sends what the service would make the browser send, with the state taken from the link so
    // that the listener accepts it.
    std::string redirect(const test_support::SignInLink& link, std::string_view code = "C") {
        return browse(link.port, get_request("/?code=" + std::string(code) + "&state=" + link.state));
    }
};

TEST_F(ElyBySignInTest, TheBrowserIsSentToTheServiceAndItsRedirectYieldsTheToken) {
    services.server.script("POST", test_support::kElyTokenPath, {replies::ely_token()});
    auto signing_in = start();
    const auto link = this->link();

    const std::string url = messages.get_message()->url();
    // The inner replace puts a backslash before the dots, colons and slashes of the server's URL
    // so that they match literally. The port and the 32 hex digits of the state change from run to
    // run and are matched by pattern.
    const std::regex expected(std::regex_replace(services.server.url(), std::regex(R"([.:/])"), R"(\$&)") +
                              R"(/oauth2/v1\?client_id=my%20id%26x%3D1&redirect_uri=http://localhost:\d+/)"
                              R"(&response_type=code&scope=account_info%20minecraft_server_session&prompt=select_account&state=[0-9a-f]{32})");
    EXPECT_TRUE(std::regex_match(url, expected)) << url;
    EXPECT_EQ(link.redirect_uri, "http://localhost:" + std::to_string(link.port) + "/");
    // The browser is opened apart from the sign-in thread's visible steps, so the call is waited
    // for and not assumed to have happened.
    ASSERT_TRUE(opener.wait_for_calls(1));
    EXPECT_EQ(opener.calls()[0], std::vector<std::string>{url});

    const std::string reply = redirect(link);
    EXPECT_TRUE(reply.starts_with("HTTP/1.1 302 Found\r\n")) << reply;
    EXPECT_NE(reply.find("\r\nLocation: " + services.server.url() + "/oauth2/code/success?appName=Sorvel Launcher\r\n"), std::string::npos);
    const auto step = signing_in.get();
    ASSERT_TRUE(step.ok()) << step.error().full_description();
    EXPECT_EQ(*step, (AuthStep{AuthStep::HasToken{{.access_token = "MARKER-ely", .refresh_token = std::nullopt}}}));
    // The exchange must repeat the redirect address of the link exactly, including the port chosen
    // for this sign-in.
    EXPECT_EQ(services.server.requests(test_support::kElyTokenPath)[0].field("redirect_uri"), link.redirect_uri);
}

TEST_F(ElyBySignInTest, StrayConnectionsAndForeignRequestsLeaveTheWaitRunning) {
    services.server.script("POST", test_support::kElyTokenPath, {replies::ely_token()});
    auto signing_in = start();
    const auto link = this->link();

    {
        test_support::RawConnection silent(link.port);  // sends nothing until the read limit drops it
        EXPECT_EQ(silent.read_all(), "");
    }
    { test_support::RawConnection closed(link.port); }
    // Bytes that are not HTTP get a 400 reply and do not end the sign-in.
    EXPECT_TRUE(browse(link.port, "\x16\x03\x01 not http\r\n\r\n").starts_with("HTTP/1.1 400 "));
    EXPECT_TRUE(browse(link.port, get_request("/favicon.ico")).starts_with("HTTP/1.1 400 "));
    EXPECT_TRUE(browse(link.port, get_request("/?code=C&state=wrong")).starts_with("HTTP/1.1 400 "));
    // A wait of zero only asks for the state: a timeout here means the sign-in is still running
    // after the stray connections.
    EXPECT_EQ(signing_in.wait_for(0s), std::future_status::timeout);
    EXPECT_EQ(services.server.count(test_support::kElyTokenPath), 0U);

    EXPECT_TRUE(redirect(link).starts_with("HTTP/1.1 302 "));
    EXPECT_TRUE(signing_in.get().ok());
}

TEST_F(ElyBySignInTest, SilentConnectionsCannotHoldTheRedirectBackAndAreBoundedInNumber) {
    services.server.script("POST", test_support::kElyTokenPath, {replies::ely_token()});
    // Each connection may stay silent for a minute: read one at a time, these would hold a
    // redirect back for more than an hour.
    auto signing_in = start({.redirect = 20s, .request = 60s});
    const auto link = this->link();
    std::vector<std::unique_ptr<test_support::RawConnection>> silent;
    // Ten more than the listener keeps open, so it has to drop some of them while this loop is
    // still connecting.
    for (std::size_t i = 0; i < LoopbackListener::kMaxOpenConnections + 10; ++i) {
        silent.push_back(std::make_unique<test_support::RawConnection>(link.port, AF_INET, 5s));
        ASSERT_TRUE(silent.back()->connected());
    }

    test_support::RawConnection browser(link.port, AF_INET, 5s);
    browser.send(get_request("/?code=C&state=" + link.state));
    // The reply must come while silent connections are still held open, long before their 60
    // second limit.
    const std::string reply = browser.read_all();
    EXPECT_TRUE(reply.starts_with("HTTP/1.1 302 Found\r\n")) << reply;
    EXPECT_TRUE(signing_in.get().ok());
    // The ones open longest made room for the newer ones.
    EXPECT_TRUE(silent.front()->closed_by_peer());
}

TEST_F(ElyBySignInTest, TheListenerHoldsItsPortOnBothLoopbackAddresses) {
    // Binding to port 0 lets the system pick a free port. It merely finds out whether this host
    // has an IPv6 loopback, without which the rest cannot be tested.
    const int probe = ::socket(AF_INET6, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in6 any_port{.sin6_family = AF_INET6, .sin6_port = 0, .sin6_flowinfo = 0, .sin6_addr = in6addr_loopback, .sin6_scope_id = 0};
    const bool has_ipv6 = probe >= 0 && ::bind(probe, reinterpret_cast<const sockaddr*>(&any_port), sizeof any_port) == 0;
    ::close(probe);
    if (!has_ipv6) GTEST_SKIP() << "no IPv6 loopback on this host";

    services.server.script("POST", test_support::kElyTokenPath, {replies::ely_token()});
    auto signing_in = start();
    const auto link = this->link();
    // No other program can listen on "localhost" at this port, whichever address it resolves to.
    const int rival = ::socket(AF_INET6, SOCK_STREAM | SOCK_CLOEXEC, 0);
    // Copies the probe's address and changes the port alone, so the rival asks for the very port
    // in the link on the IPv6 side.
    sockaddr_in6 same_port = any_port;
    same_port.sin6_port = htons(static_cast<std::uint16_t>(link.port));
    EXPECT_NE(::bind(rival, reinterpret_cast<const sockaddr*>(&same_port), sizeof same_port), 0);
    // Read right after bind, before close can change errno.
    EXPECT_EQ(errno, EADDRINUSE);
    ::close(rival);

    // The link names "localhost", which a browser may resolve to the IPv6 address, so a redirect
    // arriving there has to complete the same sign-in.
    test_support::RawConnection browser(link.port, AF_INET6, 5s);
    ASSERT_TRUE(browser.connected());
    browser.send(get_request("/?code=C&state=" + link.state));
    EXPECT_TRUE(browser.read_all().starts_with("HTTP/1.1 302 Found\r\n"));
    EXPECT_TRUE(signing_in.get().ok());
}

TEST_F(ElyBySignInTest, ForeignRequestsDoNotExtendTheWaitForTheRedirect) {
    // A foreign request arrives about every 20 milliseconds in the loop below. If each one
    // restarted the 500 millisecond wait, the loop would not end.
    auto signing_in = start({.redirect = 500ms, .request = 200ms});
    const auto link = this->link();
    while (signing_in.wait_for(20ms) == std::future_status::timeout) browse(link.port, get_request("/?state=wrong"));
    const auto step = signing_in.get();
    ASSERT_FALSE(step.ok());
    EXPECT_TRUE(step.error().is(AuthError::AuthTimeout));
    EXPECT_EQ(step.error().message(), "Timeout during authentication");
}

TEST_F(ElyBySignInTest, ARejectedCodeLetsTheBrowserTryAgainWithAFreshWait) {
    // The first exchange is refused and the second one succeeds, which matches the two redirects
    // sent below.
    services.server.script("POST", test_support::kElyTokenPath,
                           {replies::json(R"({"error":"invalid_request"})", 400), replies::ely_token()});
    // Each step lies a second or more from the end of the wait it must fall in: a loaded machine
    // can stall for hundreds of milliseconds.
    auto signing_in = start({.redirect = 3000ms, .request = 200ms});
    const auto link = this->link();
    // The old code arrives about 1.5 seconds into the first 3 second wait. The new one follows at
    // about 3.5 seconds, too late for the first wait but inside the fresh one, which runs to about
    // 4.5 seconds.
    std::this_thread::sleep_for(1500ms);
    const std::string rejected = redirect(link, "old");
    EXPECT_TRUE(rejected.starts_with("HTTP/1.1 400 Bad Request\r\n")) << rejected;
    // The blank line ends the headers, so the body is exactly this text.
    EXPECT_TRUE(rejected.ends_with("\r\n\r\nInvalid code")) << rejected;
    std::this_thread::sleep_for(2000ms);  // past the first wait's end, within the fresh one
    EXPECT_TRUE(redirect(link, "new").starts_with("HTTP/1.1 302 "));
    EXPECT_TRUE(signing_in.get().ok());
    EXPECT_EQ(services.server.count(test_support::kElyTokenPath), 2U);
}

TEST_F(ElyBySignInTest, ARedirectWithoutACodeGetsNoReplyAndFailsTheSignIn) {
    auto signing_in = start();
    const auto link = this->link();
    // The handler returns an error and no reply in this case, so the browser sees the connection
    // close without a byte.
    EXPECT_EQ(browse(link.port, get_request("/?error=access_denied&state=" + link.state)), "");
    const auto step = signing_in.get();
    ASSERT_FALSE(step.ok());
    EXPECT_EQ(step.error().message(), "missing field `code`");
}

TEST_F(ElyBySignInTest, AFailedExchangeShowsAnErrorPageAndEndsTheSignIn) {
    // A numeric access token passes the type check and fails as missing.
    services.server.script("POST", test_support::kElyTokenPath, {replies::ely_token("12345")});
    auto signing_in = start();
    // The page is sent before the sign-in ends, so the browser learns of the failure too.
    EXPECT_TRUE(redirect(link()).starts_with("HTTP/1.1 500 Internal Server Error\r\n"));
    const auto step = signing_in.get();
    ASSERT_FALSE(step.ok());
    EXPECT_TRUE(step.error().is(AuthError::MissingAccessToken));
}

TEST_F(ElyBySignInTest, NoRedirectInTimeEndsTheSignInAndCancellingClosesThePort) {
    auto timed_out = start({.redirect = 300ms, .request = 200ms});
    const auto step = timed_out.get();
    ASSERT_FALSE(step.ok());
    EXPECT_TRUE(step.error().is(AuthError::AuthTimeout));
    // The timed-out sign-in left its message in place, so link() still yields the old port, where
    // nothing listens now.
    EXPECT_FALSE(test_support::RawConnection(link().port).connected());

    // Without this, link() below would return at once with the first sign-in's port.
    messages.clear();
    auto cancelled = start();
    const auto link = this->link();
    stop.request_stop();
    const auto stopped = cancelled.get();
    ASSERT_FALSE(stopped.ok());
    EXPECT_TRUE(stopped.error().is(shared::runtime::RuntimeError::Cancelled));
    EXPECT_FALSE(test_support::RawConnection(link.port).connected());
}

TEST_F(ElyBySignInTest, TheCodeExchangeStopsWithTheSignIn) {
    // The token endpoint accepts the request and does not finish answering, which keeps the
    // exchange in progress.
    services.server.script("POST", test_support::kElyTokenPath, {test_support::stalled()});
    auto signing_in = start();
    const auto link = this->link();
    test_support::RawConnection browser(link.port);
    browser.send(get_request("/?code=C&state=" + link.state));
    // Waits until the service has received the request, so the stop hits the exchange itself and
    // not the wait for the redirect.
    ASSERT_TRUE(test_support::eventually([&] { return services.server.count(test_support::kElyTokenPath) == 1; }));
    stop.request_stop();
    EXPECT_TRUE(signing_in.get().error().is(shared::runtime::RuntimeError::Cancelled));
    // Cancelling closes the browser's connection without a reply.
    EXPECT_EQ(browser.read_all(), "");
}

TEST(ElyByProvider, ChecksTokensAtTheAccountEndpointAndCannotRenew) {
    FakeAuthServices services;
    // The replies are used in order: the first check finds the account, and the second is refused
    // with the same token.
    services.server.script("GET", test_support::kElyAccountPath, {replies::user_info("Steve"), replies::status(401)});
    ElyByAuthProvider provider("id", "secret", services.endpoints(), {});
    EXPECT_EQ(provider.get_user_info("MARKER-ely", {}).value(), (AuthStep{AuthStep::Authenticated{{.uuid = "uuid-Steve", .username = "Steve"}}}));
    EXPECT_EQ(services.server.requests(test_support::kElyAccountPath)[0].header("Authorization"), "Bearer MARKER-ely");
    const auto rejected = provider.get_user_info("MARKER-ely", {});
    ASSERT_FALSE(rejected.ok());
    // The status stays available in the error, so a caller can tell a refused token from other
    // failures.
    EXPECT_EQ(rejected.error().http()->status, 401);

    // There is no renewal here: the answer is to sign in again, and it comes without a request, as
    // the unchanged count of two shows.
    EXPECT_EQ(provider.refresh("", {}).value(), AuthStep{AuthStep::NeedsAuthentication{}});
    EXPECT_EQ(services.server.count(test_support::kElyAccountPath), 2U);
}

}  // namespace
}  // namespace launcher::auth::elyby
