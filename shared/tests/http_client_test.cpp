/*
 * Drives the HTTP client against local servers that echo, redirect, stall, trickle or break off,
 * and checks both the replies and the kind of each failure. Requests are read into memory with
 * get, send or send_checked, or handed to a ResponseSink through stream or a TransferSet. Many
 * checks turn on whether an error counts as a connect error, since callers take that as being
 * offline. Time limits are tested with short windows and generous upper bounds. The tests at the
 * end cover url encoding, the memory bound of BufferSink and the refusal of unsafe headers without
 * a server or before one is reached.
 */
#include <gtest/gtest.h>

#include <stdexcept>
#include <thread>
#include <vector>

#include "http/client.hpp"
#include "http/transfer_clock.hpp"
#include "http/transfer_set.hpp"
#include "runtime/cancelled.hpp"
#include "support/short_http_limits.hpp"
#include "support/temp_dir.hpp"
#include "support/test_server.hpp"
#include "utils/connect_error.hpp"

namespace shared::http {
namespace {

using namespace std::chrono_literals;
using test_support::TestServer;

// Far above anything these tests serve.
constexpr BodyLimit kAnyLimit = kManifestLimit;

// A small type for both directions: the echo test serialises it and the body test parses it.
struct Greeting {
    std::string text;
    std::uint64_t count = 0;

    static constexpr std::string_view json_name = "Greeting";
    static constexpr auto json_fields() {
        // The order here is the order of the written keys, which the echo test compares as text.
        // Both fields are required, so an object without "count" does not parse.
        return std::tuple{json::required("text", &Greeting::text), json::required("count", &Greeting::count)};
    }
    bool operator==(const Greeting&) const = default;
};

class HttpClientTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Echoes what arrived: method, content type, a custom header and the body.
        auto echo = [](const httplib::Request& request, httplib::Response& response) {
            response.set_content(request.method + "|" + request.get_header_value("Content-Type") + "|" +
                                     request.get_header_value("Authorization") + "|" + request.body,
                                 "application/octet-stream");
        };
        // POST is registered on the underlying httplib server, while the GET cases use the handler
        // added through TestServer. Both give the same echo.
        server_.raw().Post("/echo", echo);
        server_.handle("/echo", echo);
    }

    // Builds a new client on each call, so tests with different options or environment variables
    // share no client. A failed creation ends the test through value().
    Client client(ClientOptions options = {}) { return Client::create(options).value(); }

    TestServer server_;
    // One stop source for each test. Only the cancellation test requests a stop; elsewhere the
    // token just satisfies the signature.
    std::stop_source stop_;
};

TEST_F(HttpClientTest, ReadsBodiesAsBytesTextAndJson) {
    // The length is given explicitly because the first byte is zero, and a plain C string would
    // end there.
    server_.body("/bytes", std::string("\x00\xff\x01", 3));
    server_.body("/greeting", R"({"text":"hi","count":3})", "application/json");
    // A lone 0xE9 byte is Latin-1. In UTF-8 it starts a sequence of three bytes, so the text
    // cannot be decoded.
    server_.body("/latin1", "caf\xe9", "application/octet-stream");
    server_.body("/broken-json", R"({"text":"hi")", "application/json");

    const auto bytes = client().get(server_.url("/bytes"), kAnyLimit, stop_.get_token());
    ASSERT_TRUE(bytes.ok()) << bytes.error().full_description();
    EXPECT_EQ(bytes->status(), 200);
    EXPECT_EQ(bytes->body, std::string("\x00\xff\x01", 3));
    // The announced length is checked apart from the body: it comes from the reply's header, not
    // from counting what arrived.
    EXPECT_EQ(bytes->head.content_length, 3U);

    const auto greeting = client().get(server_.url("/greeting"), kAnyLimit, stop_.get_token()).value().json<Greeting>();
    ASSERT_TRUE(greeting.ok()) << greeting.error().full_description();
    EXPECT_EQ(*greeting, (Greeting{"hi", 3}));

    // Decoding failures are the client's decoding error, with the reading error as its cause.
    auto expect_decode_error = [](const Error& error) {
        // ASSERT in a lambda leaves only the lambda. Here that is enough to keep the next line
        // from using a null pointer.
        ASSERT_NE(error.find_http(), nullptr);
        EXPECT_EQ(error.find_http()->kind, HttpErrorKind::Decode);
        EXPECT_NE(error.cause(), nullptr);
    };
    const auto latin1 = client().get(server_.url("/latin1"), kAnyLimit, stop_.get_token()).value().text();
    ASSERT_FALSE(latin1.ok());
    expect_decode_error(latin1.error());
    const auto broken = client().get(server_.url("/broken-json"), kAnyLimit, stop_.get_token()).value().json<Greeting>();
    ASSERT_FALSE(broken.ok());
    expect_decode_error(broken.error());
}

TEST_F(HttpClientTest, StatusErrorsAreTheCallersToCheck) {
    server_.status("/missing", 404, "no such thing");
    // A 523 also arrives as an ordinary reply, yet its status error counts as a connect error,
    // unlike the 404 above. Callers can then treat an unreachable origin like an unreachable host.
    server_.status("/origin-down", 523);
    server_.status("/ok", 200);

    const Response missing = client().get(server_.url("/missing"), kAnyLimit, stop_.get_token()).value();
    EXPECT_EQ(missing.status(), 404);
    EXPECT_EQ(missing.body, "no such thing");
    const Status checked = missing.check_status();
    ASSERT_FALSE(checked.ok());
    ASSERT_NE(checked.error().find_http(), nullptr);
    EXPECT_EQ(checked.error().find_http()->kind, HttpErrorKind::Status);
    EXPECT_EQ(checked.error().find_http()->status, 404);
    EXPECT_FALSE(utils::is_connect_error(checked.error()));

    const Status origin_down = client().get(server_.url("/origin-down"), kAnyLimit, stop_.get_token()).value().check_status();
    ASSERT_FALSE(origin_down.ok());
    EXPECT_TRUE(utils::is_connect_error(origin_down.error()));
    EXPECT_TRUE(client().get(server_.url("/ok"), kAnyLimit, stop_.get_token()).value().check_status().ok());
}

TEST_F(HttpClientTest, SendsBodiesAndHeaders) {
    struct Case {
        Request request;
        std::string expected;
    };
    // Expected texts read method|content type|authorization|body, with nothing between the bars
    // for an absent header. In the form case the value "a b&c=d" becomes "a%20b%26c%3Dd", so its
    // own & and = cannot be taken for separators. A POST without a body sends no content type.
    const Case cases[] = {
        {Request::post(server_.url("/echo")).json(Greeting{"hi", 1}), R"(POST|application/json||{"text":"hi","count":1})"},
        {Request::post(server_.url("/echo")).form({{"code", "a b&c=d"}, {"grant_type", "authorization_code"}}),
         "POST|application/x-www-form-urlencoded||code=a%20b%26c%3Dd&grant_type=authorization_code"},
        {Request::post(server_.url("/echo")), "POST|||"},
        {Request::get(server_.url("/echo")).header("Authorization", "Bearer token"), "GET||Bearer token|"},
    };
    for (const auto& c : cases) {
        const auto response = client().send(c.request, kAnyLimit, stop_.get_token());
        ASSERT_TRUE(response.ok()) << response.error().full_description();
        EXPECT_EQ(response->body, c.expected);
    }
}

TEST_F(HttpClientTest, FollowsRedirectsUnlessToldNotTo) {
    server_.handle("/old", [](const httplib::Request&, httplib::Response& response) { response.set_redirect("/new"); });
    server_.body("/new", "moved here");
    server_.handle("/to-file", [](const httplib::Request&, httplib::Response& response) { response.set_redirect("file:///etc/passwd"); });

    const Response followed = client().get(server_.url("/old"), kAnyLimit, stop_.get_token()).value();
    EXPECT_EQ(followed.status(), 200);
    EXPECT_EQ(followed.body, "moved here");
    // The head carries the address that finally answered, not the one that was asked for.
    EXPECT_EQ(followed.head.url, server_.url("/new"));

    const Response kept = client({.follow_redirects = false}).get(server_.url("/old"), kAnyLimit, stop_.get_token()).value();
    EXPECT_EQ(kept.status(), 302);
    // With redirects off, the 302 is an ordinary successful reply, and Location is kept as the
    // server wrote it, without being resolved against the request's url.
    EXPECT_EQ(kept.head.header("location"), "/new");

    // Only http and https, also after a redirect.
    const auto refused = client().get(server_.url("/to-file"), kAnyLimit, stop_.get_token());
    ASSERT_FALSE(refused.ok());
    // The two refusals differ in kind: here a server has already answered and its target is
    // refused, while below the request itself is rejected.
    EXPECT_EQ(refused.error().find_http()->kind, HttpErrorKind::Redirect);
    const auto not_http = client().get("file:///etc/passwd", kAnyLimit, stop_.get_token());
    ASSERT_FALSE(not_http.ok());
    EXPECT_EQ(not_http.error().find_http()->kind, HttpErrorKind::Builder);
}

TEST_F(HttpClientTest, DecodesCompressedBodies) {
    std::string text;
    // Long, repetitive text gives the server something worth compressing, and the numbered lines
    // would reveal lost or repeated parts.
    for (int i = 0; i < 2000; ++i) text += "line " + std::to_string(i) + "\n";
    server_.body("/text", text, "text/plain");  // the server compresses text for clients that accept it
    const Response response = client().get(server_.url("/text"), kAnyLimit, stop_.get_token()).value();
    // The header still says gzip although the body is already decoded, so a caller must not
    // decompress it again.
    EXPECT_EQ(response.head.header("Content-Encoding"), "gzip");
    EXPECT_EQ(response.body, text);
}

TEST_F(HttpClientTest, UsesTheProxyFromTheEnvironment) {
    TestServer proxy;
    // The proxy has no routes, so whatever reaches it ends in this handler, which turns the error
    // into a 200 with a body of its own.
    proxy.raw().set_error_handler([](const httplib::Request&, httplib::Response& response) {
        response.status = 200;
        response.set_content("via proxy", "application/octet-stream");
    });
    test_support::ScopedEnv http_proxy("http_proxy", proxy.url(""));
    // Both spellings are cleared, since an entry that covers the local host would let the request
    // go around the proxy.
    test_support::ScopedEnv no_proxy("no_proxy", std::nullopt);
    test_support::ScopedEnv no_proxy_upper("NO_PROXY", std::nullopt);
    const auto response = client().get(server_.url("/anything"), kAnyLimit, stop_.get_token());
    ASSERT_TRUE(response.ok()) << response.error().full_description();
    EXPECT_EQ(response->body, "via proxy");
    // The two counters show that the request went to the proxy and that the target server never
    // saw it.
    EXPECT_EQ(server_.total(), 0U);
    EXPECT_EQ(proxy.total(), 1U);
}

TEST_F(HttpClientTest, ClassifiesTransportFailures) {
    // The head promises 100 bytes and only ten follow, so the failure comes after a valid head, in
    // the body.
    server_.cut_body("/cut", 100, "0123456789");

    const auto offline = client().get(test_support::offline_url("/x"), kAnyLimit, stop_.get_token());
    ASSERT_FALSE(offline.ok());
    EXPECT_EQ(offline.error().find_http()->kind, HttpErrorKind::Connect);
    EXPECT_TRUE(utils::is_connect_error(offline.error()));

    // A body that breaks off reads as a connection closed early, but it is not a connect error.
    const auto cut = client().get(server_.url("/cut"), kAnyLimit, stop_.get_token());
    ASSERT_FALSE(cut.ok());
    EXPECT_EQ(cut.error().find_http()->kind, HttpErrorKind::Body);
    EXPECT_NE(cut.error().full_description().find("connection closed before message completed"), std::string::npos);
    EXPECT_FALSE(utils::is_connect_error(cut.error()));
}

TEST_F(HttpClientTest, AStallTimeoutBoundsTheWaitForAnAnswer) {
    test_support::SilentServer silent;
    struct Discard final : ResponseSink {
        Status on_head(const ResponseHead&) override { return {}; }
        Status on_chunk(std::string_view) override { return {}; }
    } sink;
    // The sink is declared before the set that refers to it, and so outlives it.
    TransferSet transfers(client());
    ASSERT_TRUE(transfers.start(Request::get(silent.url("/")), sink, {.stall_timeout = 200ms}).ok());
    const auto started = std::chrono::steady_clock::now();
    const auto completion = transfers.next(stop_.get_token());
    // There are two layers of result: the outer one tells whether waiting worked, the inner one
    // how the transfer ended. A stalled transfer is an ordinary completion holding an error.
    ASSERT_TRUE(completion.ok());
    ASSERT_FALSE(completion->result.ok());
    EXPECT_TRUE(completion->result.error().is(TimeLimit::Stall));
    EXPECT_TRUE(utils::is_connect_error(completion->result.error()));
    // Ten times the stall timeout, which leaves room for a slow machine but still proves that the
    // wait was cut short.
    EXPECT_LT(std::chrono::steady_clock::now() - started, 2s);
}

// A service that accepts and never answers, and one that trickles its body a byte a second: each
// request ends at the low-speed limit as a connection that timed out (the callers' offline path).
// A body that keeps above the low speed arrives whole, however many windows it takes.
TEST_F(HttpClientTest, ARequestBelowTheLowSpeedEndsAsAConnectionThatTimedOut) {
    test_support::SilentServer silent;
    // At 10 bytes a second, a 300 ms window asks for 3 bytes. This body brings one byte a second
    // and falls short, while the steady one brings 100 bytes every 200 ms and passes, though its
    // full second spans several windows.
    server_.slow_chunks("/trickle", std::vector<std::string>(60, "x"), 1s);
    server_.slow_chunks("/steady", std::vector<std::string>(5, std::string(100, 'x')), 200ms);
    const ClientOptions options{.low_speed = {.bytes_per_second = 10, .time = 300ms}};
    for (const std::string& url : {silent.url("/"), server_.url("/trickle")}) {
        const auto response = client(options).get(url, kAnyLimit, stop_.get_token());
        ASSERT_FALSE(response.ok()) << url;
        EXPECT_TRUE(utils::is_connect_error(response.error())) << response.error().full_description();
        ASSERT_NE(response.error().http(), nullptr);
        // The timeout flag and the LowSpeed value are separate facts: the first says that time ran
        // out, the second names the limit that did it.
        EXPECT_TRUE(response.error().http()->timeout) << url;
        EXPECT_TRUE(response.error().is(TimeLimit::LowSpeed)) << response.error().full_description();
    }
    const auto steady = client(options).get(server_.url("/steady"), kAnyLimit, stop_.get_token());
    ASSERT_TRUE(steady.ok()) << steady.error().full_description();
    EXPECT_EQ(steady->body, std::string(500, 'x'));
}

// A chain of redirects, each sent after a pause shorter than one low-speed window: the windows
// run on from the first request, so the chain's few header bytes fail the floor in its first
// window instead of holding the request for the whole chain.
TEST_F(HttpClientTest, RedirectsDoNotStartTheLowSpeedWindowsAgain) {
    constexpr int kHops = 10;
    // The hop number is taken from the path, so one handler serves the whole chain. If the wait
    // reports false, the handler returns without a redirect.
    server_.handle(R"(/hop/(\d+))", [this](const httplib::Request& request, httplib::Response& response) {
        const int hop = std::stoi(request.matches[1]);
        if (!server_.wait(200ms)) return;
        if (hop < kHops) {
            response.set_redirect(server_.url("/hop/" + std::to_string(hop + 1)));
        } else {
            response.set_content("arrived", "text/plain");
        }
    });
    // Each hop brings about 150 bytes in 200 ms; a window of 600 ms asks for 1200.
    const ClientOptions options{.low_speed = {.bytes_per_second = 2000, .time = 600ms}};
    // About three hops fit into the first window, some 450 bytes against the 1200 asked for. If
    // each redirect started a new window, no 600 ms window would ever be completed between pauses
    // of 200 ms, and the chain would run for its full two seconds.
    std::string body;
    BufferSink sink(body, kAnyLimit);
    const auto head = client(options).stream(Request::get(server_.url("/hop/1")), sink, stop_.get_token());
    ASSERT_FALSE(head.ok()) << body;
    EXPECT_TRUE(head.error().is(TimeLimit::LowSpeed)) << head.error().full_description();
    // The last hop was never requested, so the request ended inside the chain and not at its final
    // answer.
    EXPECT_EQ(server_.count("/hop/" + std::to_string(kHops)), 0U);
}

// A peer that keeps just above the floor (12 bytes a second here): a reply read into memory still
// ends at the whole-request limit of its kind, as a connection that timed out, while a streamed
// body (a file, the update archive) has no such limit and arrives whole.
TEST_F(HttpClientTest, AReplyReadIntoMemoryEndsAtTheWholeRequestLimitOfItsKind) {
    if (!test_support::ShortHttpLimits::available()) GTEST_SKIP() << "the limits are short only in a build with -DLAUNCHER_SETTINGS_FROM_ENVIRONMENT=ON";
    // The low-speed window is set to a minute, far longer than the two seconds the body takes, so
    // that only the whole-request limits can end these requests.
    const test_support::ShortHttpLimits limits({{"LAUNCHER_HTTP_LOW_SPEED_TIME_MS", "60000"},
                                                {"LAUNCHER_HTTP_SHORT_REPLY_LIMIT_MS", "500"},
                                                {"LAUNCHER_HTTP_DOCUMENT_LIMIT_MS", "1000"}});
    // Eight chunks of 3 bytes, 250 ms apart: 24 bytes in about two seconds, well past both the 500
    // ms and the 1000 ms limit.
    server_.slow_chunks("/trickle", std::vector<std::string>(8, "xxx"), 250ms);
    const std::string url = server_.url("/trickle");
    struct Case {
        const char* name;
        BodyLimit limit;
        bool checked;
        std::string_view limit_text;
    };
    // The BodyLimit passed in also selects the time limit: short texts and sign-in replies get 500
    // ms, documents 1000 ms. The sign-in case goes through send_checked, so both ways of reading
    // into memory are covered.
    const Case cases[] = {
        {"short text", kShortTextLimit, false, "500 ms"},
        {"sign-in reply", kSignInReplyLimit, true, "500 ms"},
        {"document", kManifestLimit, false, "1000 ms"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto response = c.checked ? client().send_checked(Request::get(url), c.limit, stop_.get_token())
                                        : client().get(url, c.limit, stop_.get_token());
        ASSERT_FALSE(response.ok());
        EXPECT_TRUE(utils::is_connect_error(response.error()));
        ASSERT_NE(response.error().http(), nullptr);
        EXPECT_TRUE(response.error().http()->timeout);
        EXPECT_TRUE(response.error().is(TimeLimit::WholeRequest));
        EXPECT_EQ(response.error().full_description(),
                  "error sending request for url (" + url + "): The request took longer than its limit: longer than " + std::string(c.limit_text));
    }
    std::string body;
    // The same slow address as above. What differs is that stream hands the body to a sink, so no
    // whole-request limit applies and all 24 bytes arrive.
    BufferSink sink(body, kFileLimit);
    const auto streamed = client().stream(Request::get(url), sink, stop_.get_token());
    ASSERT_TRUE(streamed.ok()) << streamed.error().full_description();
    EXPECT_EQ(body, std::string(24, 'x'));
}

// A sink that throws (an allocation that failed, say) fails its request; nothing crosses
// libcurl's frames.
TEST_F(HttpClientTest, WhatASinkThrowsFailsItsRequest) {
    server_.body("/body", "some bytes");
    // Throws from one callback at a time. With at_head false the head is accepted, and the
    // exception comes from the first chunk instead.
    struct Throwing final : ResponseSink {
        bool at_head = false;
        Status on_head(const ResponseHead&) override {
            if (at_head) throw std::runtime_error("no room for the head");
            return {};
        }
        Status on_chunk(std::string_view) override { throw std::runtime_error("no room for the body"); }
    };
    for (const bool at_head : {true, false}) {
        Throwing sink;
        sink.at_head = at_head;
        const auto head = client().stream(Request::get(server_.url("/body")), sink, stop_.get_token());
        ASSERT_FALSE(head.ok());
        // The exception's own text must survive in the error, which also tells the two callbacks
        // apart.
        EXPECT_NE(head.error().full_description().find(at_head ? "no room for the head" : "no room for the body"), std::string::npos)
            << head.error().full_description();
    }
}

TEST_F(HttpClientTest, CheckedSendsFailOnTheHeadWithoutWaitingForTheBody) {
    // A refusal whose body never ends: the status decides before the body could arrive.
    server_.handle("/refused", [this](const httplib::Request&, httplib::Response& response) {
        // The head announces 10 bytes, but the provider waits up to an hour and then gives up
        // without sending any. A client that read the body before judging the status would hang
        // here.
        response.status = 403;
        response.set_content_provider(10, "text/plain", [this](std::size_t, std::size_t, httplib::DataSink&) {
            server_.wait(1h);
            return false;
        });
    });
    server_.status("/unauthorized", 401, "why");
    server_.body("/fine", "body");

    const auto started = std::chrono::steady_clock::now();
    const auto refused = client().send_checked(Request::get(server_.url("/refused")), kAnyLimit, stop_.get_token());
    ASSERT_FALSE(refused.ok());
    ASSERT_NE(refused.error().http(), nullptr);
    EXPECT_EQ(refused.error().http()->status, 403);
    // The bound only has to be far below the hour the body would take.
    EXPECT_LT(std::chrono::steady_clock::now() - started, 5s);

    // The last argument names a status that is not treated as a failure. The 401 is then read to
    // its end, so the caller can look at the body.
    const auto excepted = client().send_checked(Request::get(server_.url("/unauthorized")), kAnyLimit, stop_.get_token(), 401);
    ASSERT_TRUE(excepted.ok());
    EXPECT_EQ(excepted->body, "why");
    EXPECT_EQ(client().send_checked(Request::get(server_.url("/fine")), kAnyLimit, stop_.get_token())->body, "body");
}

TEST(HttpQuery, PairsAreFormEncodedAndAppendedToTheQuery) {
    struct Case {
        std::string url;
        std::string value;
        std::string expected;
    };
    // A url without a query gets "?", one with a query gets "&", even if that query is empty, as
    // in "link?" giving "link?&otc=X". In the value a space becomes "+" and a real plus "%2B",
    // while "*" stays as it is. The pair goes before the fragment, and the existing parts of the
    // url are not normalised.
    const Case cases[] = {
        {"https://www.microsoft.com/link", "ABCD-1234", "https://www.microsoft.com/link?otc=ABCD-1234"},
        {"https://host/link?a=1", "X", "https://host/link?a=1&otc=X"},
        {"https://host/link?", "X", "https://host/link?&otc=X"},
        {"https://host/link", "a b+c/*~", "https://host/link?otc=a+b%2Bc%2F*%7E"},
        {"https://HOST/link?a=%2b#part", "X", "https://HOST/link?a=%2b&otc=X#part"},  // kept as written
    };
    for (const auto& c : cases) {
        const auto joined = append_query_pair(c.url, "otc", c.value);
        ASSERT_TRUE(joined.ok()) << c.url << ": " << joined.error().full_description();
        EXPECT_EQ(*joined, c.expected);
    }
    // Text that does not parse as a url is an error, not something to append to.
    EXPECT_FALSE(append_query_pair("not a url", "otc", "X").ok());
    EXPECT_FALSE(append_query_pair("", "otc", "X").ok());
}

TEST(HttpPathSegment, EncodesOnlyWhatASegmentCannotHold) {
    // A slash inside the text is encoded, so "a/../b" stays one segment and cannot change the
    // path. The percent sign is encoded too, which means that encoding a text twice changes it
    // again. A plus is left alone, because it stands for itself in a path, and a non-ASCII
    // character is written as its UTF-8 bytes.
    const std::pair<std::string, std::string> cases[] = {
        {"1.20.1", "1.20.1"},
        {"0.15.11+build.1", "0.15.11+build.1"},
        {"1.14 Pre-Release 1", "1.14%20Pre-Release%201"},
        {"a/../b?c#d%e", "a%2F..%2Fb%3Fc%23d%25e"},
        {"\u00e9", "%C3%A9"},
        {"", ""},
    };
    for (const auto& [text, encoded] : cases) EXPECT_EQ(encode_path_segment(text), encoded) << text;
}

TEST_F(HttpClientTest, StoppingTheTokenCancelsAWaitingRequest) {
    test_support::SilentServer silent;
    // The stop comes from another thread while the request is waiting. The jthread is declared
    // after the silent server and is therefore joined before that server goes away.
    std::jthread stopper([this] {
        std::this_thread::sleep_for(100ms);
        stop_.request_stop();
    });
    const auto started = std::chrono::steady_clock::now();
    const auto response = client().get(silent.url("/"), kAnyLimit, stop_.get_token());
    ASSERT_FALSE(response.ok());
    // Cancelling has its own error value, so callers can tell it from a timeout or a lost
    // connection.
    EXPECT_TRUE(response.error().is(runtime::RuntimeError::Cancelled));
    EXPECT_LT(std::chrono::steady_clock::now() - started, 1s);
}

TEST_F(HttpClientTest, OneClientServesSeveralThreadsAtOnce) {
    server_.body("/shared", "same for all");
    // A single const client is shared by all the threads; calling client() inside the loop would
    // give each request its own and test nothing shared.
    const Client shared_client = client();
    std::atomic<int> good{0};
    {
        // The inner scope joins the threads as the vector is destroyed, so the count below is read
        // only after all 6 times 10 requests have ended.
        std::vector<std::jthread> threads;
        for (int t = 0; t < 6; ++t) {
            threads.emplace_back([&] {
                for (int i = 0; i < 10; ++i) {
                    const auto response = shared_client.get(server_.url("/shared"), kAnyLimit, stop_.get_token());
                    if (response.ok() && response->body == "same for all") ++good;
                }
            });
        }
    }
    EXPECT_EQ(good.load(), 60);
}

TEST(BodyLimit, ABodyNeverTakesMoreMemoryThanItsLimit) {
    constexpr BodyLimit limit{1000};
    const ResponseHead unannounced{.status = 200, .url = "http://host/doc", .headers = {}, .content_length = std::nullopt};
    struct Case {
        const char* name;
        std::optional<std::uint64_t> announced;
        std::vector<std::size_t> chunks;
        bool fits;
    };
    // In "streamed over" the third chunk reaches 900 bytes and the fourth would make 1200, so only
    // that one is refused. The chunks of "exactly at the limit" add up to 1000, which shows that
    // the limit itself is allowed.
    const Case cases[] = {
        {"announced over", 1001, {}, false},
        {"announced far over", std::uint64_t{1} << 40, {}, false},
        {"streamed over", std::nullopt, {300, 300, 300, 300}, false},
        {"one chunk over", std::nullopt, {1001}, false},
        {"exactly at the limit", std::nullopt, {1, 599, 300, 100}, true},
        {"announced at the limit", 1000, {1000}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string body;
        BufferSink sink(body, limit);
        ResponseHead head = unannounced;
        head.content_length = c.announced;
        // An announced length over the limit is already refused at the head, so those cases need
        // no chunks.
        Status status = sink.on_head(head);
        for (const std::size_t size : c.chunks) {
            // Nothing is fed after the first refusal, so the status checked below is that of the
            // refusal itself.
            if (!status) break;
            status = sink.on_chunk(std::string(size, 'x'));
        }
        EXPECT_EQ(status.ok(), c.fits);
        // Capacity is checked, not size, because growth may reserve more than it uses. Doubling a
        // 600-byte buffer to take in the next 300 bytes would reserve 1200, above the limit,
        // although only 900 are needed.
        EXPECT_LE(body.capacity(), limit.bytes);
        if (c.fits) continue;
        EXPECT_TRUE(status.error().is(BodyLimitError::TooLarge));
        EXPECT_EQ(status.error().full_description(), "error reading response body for url (http://host/doc): the body is larger than its limit of 1000 bytes");
        EXPECT_EQ(status.error().http()->kind, HttpErrorKind::Body);
        EXPECT_FALSE(utils::is_connect_error(status.error()));
    }
}

// Room is taken as the body arrives: an announced length within the limit is only a promise.
TEST(BodyLimit, RoomFollowsTheBytesThatArrivedNotTheAnnouncedLength) {
    std::string body;
    BufferSink sink(body, BodyLimit{256 * kMebibyte});
    // The announced 200 MiB is below the limit of 256 MiB, so the head is accepted. Reserving that
    // much at once would fail the capacity check at the end.
    ASSERT_TRUE(sink.on_head({.status = 200, .url = "http://host/a", .headers = {}, .content_length = 200 * kMebibyte}).ok());
    ASSERT_TRUE(sink.on_chunk("the first bytes").ok());
    EXPECT_EQ(body, "the first bytes");
    EXPECT_LT(body.capacity(), kMebibyte);
}

TEST_F(HttpClientTest, AHeaderThatWouldAddLinesIsRefusedBeforeAnythingIsSent) {
    // A line break or zero byte is refused wherever it stands: CR and LF together, each alone, or
    // inside the name. The fourth value passes its length of 10 so that the zero byte and the "b"
    // after it stay part of the string.
    const Header cases[] = {
        {"Authorization", "Bearer a\r\nX-Injected: 1"},
        {"Authorization", "Bearer a\nX-Injected: 1"},
        {"Authorization", "Bearer a\rb"},
        {"Authorization", std::string("Bearer a\0b", 10)},
        {"X-Injected: 1\r\nAuthorization", "Bearer a"},
    };
    for (const Header& header : cases) {
        Request request = Request::get(server_.url("/echo"));
        // Added to the list directly and not through header(), so the check that refuses it has to
        // happen when the request is sent.
        request.headers.push_back(header);
        const auto response = client().send(request, kAnyLimit, stop_.get_token());
        ASSERT_FALSE(response.ok());
        EXPECT_TRUE(response.error().is(RequestError::UnsafeHeader));
        EXPECT_EQ(response.error().http()->kind, HttpErrorKind::Builder);
        EXPECT_EQ(response.error().full_description().find("Bearer"), std::string::npos) << "the value is never shown";
    }
    // Counted before the valid request below, so it proves that none of the refused ones reached
    // the server.
    EXPECT_EQ(server_.total(), 0U);
    // The counterpart to the refusals: ordinary spaces inside a value are allowed and arrive
    // unchanged.
    const auto plain = client().send(Request::get(server_.url("/echo")).header("Authorization", "Bearer a b"), kAnyLimit, stop_.get_token());
    EXPECT_EQ(plain.value().body, "GET||Bearer a b|");
}

}  // namespace
}  // namespace shared::http
