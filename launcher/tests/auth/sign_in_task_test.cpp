/*
 * Follows a sign-in from its start on a runtime to the status reported to the user. The first test
 * feeds errors straight to the classifier, which sorts them into offline, timeout or error and
 * logs only the last kind. The others start whole background tasks against fake services, wait for
 * a result and compare status, account key and log. Log records are captured per fixture, or per
 * row in the first test, and every fixture test ends with a search for leaked tokens.
 */
#include <gtest/gtest.h>

#include <atomic>

#include "auth/elyby/redirect_handler.hpp"
#include "auth/microsoft.hpp"
#include "auth/sign_in_task.hpp"
#include "http/client.hpp"
#include "logs/logs.hpp"
#include "support/eventually.hpp"
#include "support/fake_auth_services.hpp"
#include "support/fake_opener.hpp"
#include "vendor/minecraft_msa_auth.hpp"

namespace launcher::auth {
namespace {

using namespace std::chrono_literals;
using shared::Error;
using shared::logs::Level;
using shared::version::AuthBackend;
using test_support::FakeAuthServices;
namespace replies = test_support::replies;

// The failure of a GET of `url` as the HTTP client reports it, status errors included.
Error client_failure(const std::string& url) {
    // The request has to fail, since the error is taken without a look at the result. send_checked
    // turns error statuses into failures, which is how a scripted 500 becomes an error here.
    const auto client = shared::http::Client::create().value();
    auto response = client.send_checked(shared::http::Request::get(url), shared::http::kSignInReplyLimit, {});
    return std::move(response).error();
}

std::vector<shared::logs::Record> auth_errors(const shared::logs::LogCapture& logs) {
    std::vector<shared::logs::Record> found;
    // Filters by level and target, so that records from other parts of the launcher do not disturb
    // the counts.
    for (auto& record : logs.records()) {
        if (record.level == Level::Error && record.target == "launcher::app::auth_state") found.push_back(record);
    }
    return found;
}

TEST(ClassifyAuthFailure, UnreachableFirstThenTheClientsOwnTimeoutsElseALoggedError) {
    test_support::ScriptedServer server;
    server.script("GET", "/523", {replies::status(523)});
    server.script("GET", "/524", {replies::status(524)});
    server.script("GET", "/500", {replies::status(500)});
    // The client's own time-out that is no failed connection.
    const Error timed_out = Error::http({.kind = shared::HttpErrorKind::Request, .timeout = true, .url = "u"}, "timed out");

    struct Case {
        std::string name;
        Error error;
        AuthStatus status;
    };
    // The order of the checks decides the mixed cases. "connect timeout" is both a failed
    // connection and a time-out, and ends as Offline because reachability is asked first. A
    // refused connection is also found when another error carries it, but a time-out counts only
    // on the error itself, so "carried timeout" becomes Error. Of the statuses, 523 counts as
    // unreachable, 524 as a time-out and 500 as neither. The two sign-in limits are errors of the
    // providers and not of the client, hence Error despite their names.
    const Case cases[] = {
        {"refused", client_failure(test_support::offline_url("/")), AuthStatus::Offline},
        {"origin unreachable", client_failure(server.url("/523")), AuthStatus::Offline},
        {"connect timeout", Error::http({.kind = shared::HttpErrorKind::Connect, .timeout = true, .url = "u"}, "connect"), AuthStatus::Offline},
        {"carried refusal", Error(vendor::MinecraftAuthorizationError::RequestFailed, "x").caused_by(client_failure(test_support::offline_url("/"))),
         AuthStatus::Offline},
        {"reset in text", Error("io").caused_by(Error("connection reset by the peer")), AuthStatus::Offline},
        {"client timeout", timed_out, AuthStatus::Timeout},
        {"origin timeout", client_failure(server.url("/524")), AuthStatus::Timeout},
        {"server error", client_failure(server.url("/500")), AuthStatus::Error},
        {"carried timeout", Error(vendor::MinecraftAuthorizationError::RequestFailed, "x").caused_by(timed_out), AuthStatus::Error},
        {"device code limit", Error(microsoft::AuthError::AuthTimeout), AuthStatus::Error},
        {"redirect limit", Error(elyby::AuthError::AuthTimeout), AuthStatus::Error},
    };
    for (const auto& c : cases) {
        // A new capture for each row keeps the counts below free of earlier rows.
        shared::logs::LogCapture logs;
        EXPECT_EQ(classify_auth_failure(c.error), c.status) << c.name;
        const auto logged = auth_errors(logs);
        if (c.status != AuthStatus::Error) {
            // Checks all records and not just the filtered ones, so an offline or timed-out case
            // may not log at any level or target.
            EXPECT_TRUE(logs.records().empty()) << c.name;
            continue;
        }
        ASSERT_EQ(logged.size(), 1U) << c.name;
        // The logged text is the full description, which includes the causes and not just the
        // outer message.
        EXPECT_EQ(logged[0].message, "Auth error:\n" + c.error.full_description());
    }
}

// Sign-ins started as the accounts state starts them, on a runtime, reported through the task.
class SignInTaskTest : public ::testing::Test {
protected:
    test_support::FakeOpener opener;
    FakeAuthServices services;
    shared::logs::LogCapture logs;
    std::atomic<int> repaints = 0;
    // Declared after the fakes, the log capture and the counter, and therefore destroyed before
    // them. Work still running on it can go on using them until it has ended.
    std::unique_ptr<shared::runtime::Runtime> runtime = std::make_unique<shared::runtime::Runtime>("sign-in-test");
    std::shared_ptr<AuthMessageProvider> messages = std::make_shared<AuthMessageProvider>(tasks::GuiContext());

    // The repaint callback refers to the fixture, and the settings send the providers to the fake
    // services. An empty stored account means an interactive sign-in.
    tasks::BackgroundTask<AuthResult> start(std::optional<StoredAccount> stored, AuthBackend backend) {
        return authenticate(*runtime, std::move(stored), std::move(backend), "Server", messages,
                            tasks::GuiContext([this] { ++repaints; }), services.settings());
    }
    // Polls until the task has a result, then takes it out, so call it once per task. A cancelled
    // task fails the check here. The checks are non-fatal because googletest's fatal ones cannot
    // be used in a function that returns a value.
    AuthResult finish(tasks::BackgroundTask<AuthResult>& task) {
        EXPECT_TRUE(test_support::eventually([&] { return task.has_result(); }));
        auto result = task.take_result();
        EXPECT_TRUE(result.is_finished());
        return std::move(result).value();
    }
    AuthBackend telegram() const { return AuthBackend{AuthBackend::Telegram{.auth_base_url = services.telegram_base()}}; }

    // Runs after each test body while the capture still exists, and covers records of every level,
    // not only errors.
    void TearDown() override {
        for (const auto& record : logs.records()) EXPECT_EQ(record.message.find("MARKER"), std::string::npos) << record.message;
    }
};

// Kai's record, whose own user name is an older one: the key is what names the account.
const AuthData kKaisTokens{.access_token = "MARKER-stored", .refresh_token = std::nullopt, .user_info = {.uuid = "u", .username = "Old"}};
StoredAccount stored_kai(const AuthBackend& backend) { return {.key = {.auth_backend_id = backend.get_id(), .username = "Kai"}, .data = kKaisTokens}; }

TEST_F(SignInTaskTest, AConfirmedAccountComesBackNamingItsInstanceAndTheKeyOfTheAccountItValidated) {
    // Only the profile request is scripted: a stored token that the service accepts needs no
    // login.
    services.server.script("GET", test_support::kTgProfilePath, {replies::user_info("Kai")});
    auto task = start(stored_kai(telegram()), telegram());
    const AuthResult result = finish(task);
    EXPECT_EQ(result.status, AuthStatus::Authorized);
    // The token is kept from the stored record, while the user data is replaced by the service's
    // answer, so "Old" gives way to "Kai".
    EXPECT_EQ(result.auth_data, (AuthData{.access_token = "MARKER-stored", .refresh_token = std::nullopt,
                                          .user_info = {.uuid = "uuid-Kai", .username = "Kai"}}));
    EXPECT_EQ(result.backend, telegram());
    EXPECT_EQ(result.instance, "Server");
    EXPECT_EQ(result.validated, (config::AuthProfile{.auth_backend_id = telegram().get_id(), .username = "Kai"}));
    EXPECT_GE(repaints, 1);
}

TEST_F(SignInTaskTest, FailuresEndInTheirStatusAndOnlyErrorsAreLogged) {
    struct Case {
        std::string name;
        std::vector<test_support::ScriptedReply> profile;
        AuthStatus status;
        std::string logged;  // the error after "Auth error:\n"; empty when nothing is logged
    };
    const Case cases[] = {
        {"origin timeout", {replies::status(524)}, AuthStatus::Timeout, ""},
        {"server error", {replies::status(500)}, AuthStatus::Error, "HTTP status server error (500)"},
        {"rejected every time", {replies::status(401)}, AuthStatus::Error, "Auth loop exceeded max iterations"},
    };
    for (const auto& c : cases) {
        // Each row gets its own server, but the log capture belongs to the fixture and grows from
        // row to row. That is why the errors are counted before the start and compared with that
        // number afterwards.
        FakeAuthServices fresh;
        // The login is needed for the 401 row: a rejected token leads to a new sign-in, whose
        // token is rejected again until the loop reaches its limit.
        fresh.script_telegram_login();
        fresh.server.script("GET", test_support::kTgProfilePath, c.profile);
        const std::size_t earlier = auth_errors(logs).size();
        const AuthBackend backend{AuthBackend::Telegram{.auth_base_url = fresh.telegram_base()}};
        // Calls authenticate directly, because the fixture's helper would use the settings of the
        // shared services and not those of this row.
        auto task = authenticate(*runtime, stored_kai(backend), backend, "Server", messages, tasks::GuiContext(), fresh.settings());
        const AuthResult result = finish(task);
        EXPECT_EQ(result.status, c.status) << c.name;
        EXPECT_EQ(result.auth_data, std::nullopt);
        EXPECT_EQ(result.validated, stored_kai(backend).key) << c.name;  // a failure names its account too
        const auto logged = auth_errors(logs);
        if (c.logged.empty()) {
            EXPECT_EQ(logged.size(), earlier) << c.name;
            continue;
        }
        ASSERT_EQ(logged.size(), earlier + 1) << c.name;
        // Only the beginning is compared, as the description of an HTTP failure may go on after
        // the status.
        EXPECT_TRUE(logged.back().message.starts_with("Auth error:\n" + c.logged)) << logged.back().message;
    }
}

TEST_F(SignInTaskTest, AnUnreachableServiceIsOfflineWithNothingLogged) {
    const AuthBackend unreachable{AuthBackend::Telegram{.auth_base_url = test_support::offline_url("")}};
    auto task = start(stored_kai(unreachable), unreachable);
    EXPECT_EQ(finish(task).status, AuthStatus::Offline);
    EXPECT_TRUE(logs.records().empty());
}

TEST_F(SignInTaskTest, TheDeviceCodeLimitIsAnErrorNotATimeout) {
    services.server.script("POST", test_support::kDeviceCodePath, {replies::device_code()});
    // The token request is answered with "pending" each time, so nothing but the device code's own
    // limit can end the sign-in.
    services.server.script("POST", test_support::kMsTokenPath, {replies::pending()});
    auto task = start(std::nullopt, AuthBackend{AuthBackend::Microsoft{}});
    const AuthResult result = finish(task);
    EXPECT_EQ(result.status, AuthStatus::Error);
    EXPECT_EQ(result.validated, std::nullopt);  // an interactive sign-in
    const auto logged = auth_errors(logs);
    ASSERT_EQ(logged.size(), 1U);
    EXPECT_EQ(logged[0].message, "Auth error:\nTimeout during authentication");
}

TEST_F(SignInTaskTest, CancellingWhileTheNicknameIsAwaitedEndsTheTaskCancelled) {
    auto task = start(std::nullopt, AuthBackend{AuthBackend::Offline{}});
    // Waits for the request first, so that the cancellation hits a sign-in that is really waiting
    // for input and not one that has yet to start.
    ASSERT_TRUE(test_support::eventually([&] { return messages->is_nickname_requested(); }));
    task.cancel();
    ASSERT_TRUE(test_support::eventually([&] { return task.has_result(); }));
    EXPECT_TRUE(task.take_result().is_cancelled());
    runtime.reset();  // waits for the abandoned work, which must log nothing
    // Checked only after the runtime is gone; an earlier look could miss an error logged late.
    EXPECT_TRUE(auth_errors(logs).empty());
}

}  // namespace
}  // namespace launcher::auth
