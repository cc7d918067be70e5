// The accounts state driven the way the main window drives it: frames built without a display,
// with the buttons' actions called between them, against real backends and loopback services.
#include "app/auth_state.hpp"

#include <chrono>
#include <functional>
#include <map>
#include <thread>

#include <gtest/gtest.h>

#include "auth/offline.hpp"
#include "files/file_io.hpp"
#include "gui/sign_in_windows_view.hpp"
#include "support/accounts_fixture.hpp"
#include "utils/qr_code.hpp"

namespace launcher::app {
namespace {

using namespace std::chrono_literals;
using config::AuthProfile;
using config::Lang;
using test_support::AccountKeys;
using test_support::AccountsFixture;
using test_support::ScriptedReply;
namespace replies = test_support::replies;

using test_support::held;

// A reply scripted with held() stays pending until this call, so a case decides which frames and
// clicks come before the answer. The path is the only key: whatever the server holds for the
// profile path is let go.
void release_validation(AccountsFixture& f) { f.services.server.release(test_support::kTgProfilePath); }

// Frames for a while, as an idle window would draw them on repaint requests.
void frames_for(AccountsFixture& f, std::chrono::milliseconds duration) {
    // The deadline is fixed once on the steady clock, so slow frames do not lengthen the wait by
    // more than the last one, and a change of the system time does not touch it.
    const auto end = std::chrono::steady_clock::now() + duration;
    while (std::chrono::steady_clock::now() < end) {
        f.frame();
        std::this_thread::sleep_for(5ms);
    }
}

// Waits for the server's own count without drawing frames. Steps that cancel or replace a
// validation need this first: a sign-in cancelled before its request arrived would leave the
// expected number of requests to chance. With >= a request that came early also counts.
bool profile_requests_reach(AccountsFixture& f, std::size_t count) {
    return test_support::eventually([&] { return f.services.server.count(test_support::kTgProfilePath) >= count; });
}

// Kai and Lee are stored; the selected Survival chooses Kai, whose validation is under way.
void validating_kai(AccountsFixture& f) {
    // Accounts and choice are in place before make_state, so the very first frame meets them as a
    // start of the launcher would.
    f.store(f.telegram(), "Kai");
    f.store(f.telegram(), "Lee");
    f.select("Survival", f.telegram(), "Kai");
    f.make_state();
    f.frame();
    // ASSERT_TRUE leaves only this helper, which is why it returns void; the calling case goes on
    // with its next step, and the recorded failure still fails the test.
    ASSERT_TRUE(profile_requests_reach(f, 1));
}

// Creative chooses Lee and is selected while Kai's validation for Survival runs.
void switch_instance_during_validation(AccountsFixture& f) {
    // Creative's choice is written before Kai's validation starts, while the selection moves to
    // Creative only after the request has reached the server. The running task therefore belongs
    // to Survival, and any result it brings arrives for an instance that is no longer selected.
    f.config().auth_profiles["Creative"] = {f.telegram().get_id(), "Lee"};
    validating_kai(f);
    f.config().selected_instance_name = "Creative";
}

// Every case gets a fixture of its own, scripts the profile answers, plays its steps and is then
// compared on the same points: status, number of profile requests, stored and confirmed accounts,
// and the chosen accounts, with the file and the saved configuration held against memory. A new
// case has to state all of them, since what must stay unchanged is checked as strictly as what
// changes.
TEST(AuthStateFrames, ChoosingValidatingAndKeepingAccountsAcrossFramesAndActions) {
    struct Case {
        std::string name;
        std::vector<ScriptedReply> profile;  // the Telegram backend's answers to validations, in order
        std::function<void(AccountsFixture&)> play;
        AuthStatus status;
        std::size_t validations;  // profile requests, one per sign-in that got that far
        AccountKeys stored;       // in memory and in "auth_data.json"
        AccountKeys confirmed;
        std::map<std::string, AuthProfile> profiles;  // the chosen accounts, in memory and in "config.json"
    };
    // "tg" in the expectations stands for the Telegram backend of the case's own fixture.
    const Case cases[] = {
        {"first frame with a stored, unconfirmed choice: one validation, then both maps and the file",
         {replies::user_info("Kai")},
         [](AccountsFixture& f) {
             // Stored but not confirmed: being in the file is not enough for Authorized, a
             // validation in this run has to succeed first.
             f.store(f.telegram(), "Kai");
             f.select("Survival", f.telegram(), "Kai");
             f.make_state();
             // One frame is enough to start the validation; the three checks below read the state
             // before any result has been collected.
             f.frame();
             EXPECT_EQ(f.state->status(), AuthStatus::Authorizing);
             EXPECT_EQ(f.state->last_auth_profile(), (AuthProfile{f.telegram().get_id(), "Kai"}));
             EXPECT_EQ(f.state->account_list_value(f.config(), true).text, "Kai (Authorizing...)");
             ASSERT_TRUE(f.frames_until_no_task());
         },
         AuthStatus::Authorized, 1, {{"tg", "Kai"}}, {{"tg", "Kai"}}, {{"Survival", {"tg", "Kai"}}}},
        {"a choice the storage does not know is dropped",
         {},
         [](AccountsFixture& f) {
             f.store(f.telegram(), "Kai");
             f.select("Survival", f.telegram(), "Ghost");
             f.make_state();
             // Two frames: the choice of the unknown Ghost must go, and no later frame may start a
             // task for him. The status left without a chosen account is Authorizing, although
             // nothing is running.
             f.frame();
             f.frame();
             EXPECT_FALSE(f.state->has_task());
         },
         AuthStatus::Authorizing, 0, {{"tg", "Kai"}}, {}, {}},
        {"switching to an instance whose account was confirmed earlier: Authorized without a request",
         {replies::user_info("Kai")},
         [](AccountsFixture& f) {
             f.store(f.telegram(), "Kai");
             // Both instances choose the same Kai; the second select leaves Survival as the
             // selected one, so the validation below runs for Survival.
             f.select("Creative", f.telegram(), "Kai");
             f.select("Survival", f.telegram(), "Kai");
             f.make_state();
             ASSERT_TRUE(f.frames_until_no_task());
             // Confirmation is kept per backend and account, not per instance. Kai was confirmed
             // through Survival, so a single frame on Creative is enough for Authorized and the
             // request count stays at 1.
             f.config().selected_instance_name = "Creative";
             f.frame();
             EXPECT_EQ(f.state->status(), AuthStatus::Authorized);
             EXPECT_FALSE(f.state->has_task());
         },
         AuthStatus::Authorized, 1, {{"tg", "Kai"}}, {{"tg", "Kai"}}, {{"Creative", {"tg", "Kai"}}, {"Survival", {"tg", "Kai"}}}},
        {"another instance selected while a validation runs: no second task; the late success goes to "
         "its own instance, then the selected one is validated",
         {held(replies::user_info("Kai")), replies::user_info("Lee")},
         [](AccountsFixture& f) {
             switch_instance_during_validation(f);
             // Lee is now the selected account and unconfirmed, but this frame must not start his
             // validation beside Kai's: one task runs at a time, and the status shown meanwhile is
             // Authorizing.
             f.frame();
             EXPECT_TRUE(f.state->has_task());
             EXPECT_EQ(f.state->status(), AuthStatus::Authorizing);
             release_validation(f);
             // Both conditions are needed. An empty task slot alone could be the moment between
             // Kai's result and Lee's start, so the wait ends only when the selected Lee is
             // confirmed too, which makes two requests in all.
             ASSERT_TRUE(f.frames_until([&] { return !f.state->has_task() && f.state->status() == AuthStatus::Authorized; }));
         },
         AuthStatus::Authorized, 2, {{"tg", "Kai"}, {"tg", "Lee"}}, {{"tg", "Kai"}, {"tg", "Lee"}},
         {{"Creative", {"tg", "Lee"}}, {"Survival", {"tg", "Kai"}}}},
        {"a late failure for another instance only re-evaluates the selected one",
         {held(replies::status(500)), replies::user_info("Lee")},
         [](AccountsFixture& f) {
             switch_instance_during_validation(f);
             release_validation(f);
             // The count of 2 keeps the wait from ending right after Kai's failure, before Lee's
             // request was made. Kai's 500 leaves him stored, unconfirmed and still chosen for
             // Survival; the final Authorized is Lee's.
             ASSERT_TRUE(f.frames_until([&] { return f.services.server.count(test_support::kTgProfilePath) == 2 && !f.state->has_task(); }));
         },
         AuthStatus::Authorized, 2, {{"tg", "Kai"}, {"tg", "Lee"}}, {{"tg", "Lee"}},
         {{"Creative", {"tg", "Lee"}}, {"Survival", {"tg", "Kai"}}}},
        {"another account picked while its instance's validation runs: the success chooses its own account again",
         {held(replies::user_info("Kai"))},
         [](AccountsFixture& f) {
             validating_kai(f);
             // Same instance this time, so the choice of Lee and the running task compete for
             // Survival. The success writes the account it validated back into the instance: Lee
             // stays stored, but unconfirmed and no longer chosen.
             f.state->choose_account(f.config(), {f.telegram().get_id(), "Lee"});
             f.frame();
             EXPECT_TRUE(f.state->has_task());
             release_validation(f);
             ASSERT_TRUE(f.frames_until_no_task());
             // One frame more after the result shows that nothing is started for Lee afterwards;
             // the request count must still be 1.
             f.frame();
         },
         AuthStatus::Authorized, 1, {{"tg", "Kai"}, {"tg", "Lee"}}, {{"tg", "Kai"}}, {{"Survival", {"tg", "Kai"}}}},
        {"\"+\" with a prescribed backend cancels the running validation and signs in interactively",
         {test_support::stalled(), replies::user_info("Nia")},
         [](AccountsFixture& f) {
             // The first validation is stalled and gets no answer, so only the cancel can end it;
             // the second answer belongs to Nia, who signs in through the scripted login.
             f.services.script_telegram_login();
             f.store(f.telegram(), "Kai");
             f.select("Survival", f.telegram(), "Kai");
             f.prescribed = f.telegram();
             f.make_state();
             f.frame();
             // Kai's request has to be at the server before the click. The expected two
             // validations are then his cancelled one and Nia's.
             ASSERT_TRUE(profile_requests_reach(f, 1));
             f.state->add_account(f.config(), *f.runtime, f.prescribed);
             EXPECT_EQ(f.state->status(), AuthStatus::Authorizing);
             ASSERT_TRUE(f.frames_until_no_task());
             // Exactly one login was started, which shows that the new sign-in was interactive and
             // that the cancelled validation did not open one of its own.
             EXPECT_EQ(f.services.server.count(test_support::kTgStartPath), 1U);
             ASSERT_TRUE(f.opener.wait_for_calls(1));
             EXPECT_EQ(f.opener.calls()[0], std::vector<std::string>{"https://t.me/sorvel_bot?start=MARKER-login"});
         },
         AuthStatus::Authorized, 2, {{"tg", "Kai"}, {"tg", "Nia"}}, {{"tg", "Nia"}}, {{"Survival", {"tg", "Nia"}}}},
        {"\"+\" without a prescribed backend opens the add-account window reset, even when open",
         {},
         [](AccountsFixture& f) {
             f.select("Survival");
             f.make_state();
             // The first round opens the window, the second finds it open with its texts and
             // backend type changed. Both must end with empty fields and Microsoft chosen.
             for (int round = 0; round < 2; ++round) {
                 f.state->inputs() = {"id", "secret", "url", "nick"};
                 f.state->choose_backend_type(AuthBackendType::Telegram);
                 f.state->add_account(f.config(), *f.runtime, std::nullopt);
                 f.frame();
                 EXPECT_TRUE(f.state->add_account_window_open());
                 EXPECT_EQ(f.state->add_account_backend_type(), AuthBackendType::Microsoft);
                 const AccountInputs& inputs = f.state->inputs();
                 EXPECT_TRUE(inputs.elyby_client_id.empty() && inputs.elyby_client_secret.empty() &&
                             inputs.telegram_auth_base_url.empty() && inputs.offline_nickname.empty());
             }
             EXPECT_FALSE(f.state->has_task());
         },
         AuthStatus::Authorizing, 0, {}, {}, {}},
        {"\"-\" on the only account of a backend drops the backend from both maps and the file",
         {replies::user_info("Kai")},
         [](AccountsFixture& f) {
             f.store(f.telegram(), "Kai");
             // Steve belongs to another backend and must survive the removal; he is the only entry
             // left in memory and in the file.
             f.store(AccountsFixture::offline(), "Steve");
             f.select("Survival", f.telegram(), "Kai");
             f.make_state();
             // Kai is confirmed before he is removed, so the removal has an entry to clear in the
             // confirmed map as well as in the stored one.
             ASSERT_TRUE(f.frames_until_no_task());
             ASSERT_TRUE(f.state->can_remove_account(f.config()));
             f.state->remove_account(f.config());
             f.frame();
             // With no account chosen any more there is nothing to remove, and the list falls back
             // to its invitation text instead of moving on to Steve.
             EXPECT_FALSE(f.state->can_remove_account(f.config()));
             EXPECT_EQ(f.state->account_list_value(f.config(), true).text, "Select account");
         },
         AuthStatus::Authorizing, 1, {{"offline", "Steve"}}, {}, {}},
        {"\"-\" during that account's validation cancels it, so it is not written back",
         {held(replies::user_info("Kai"))},
         [](AccountsFixture& f) {
             validating_kai(f);
             f.state->remove_account(f.config());
             // The task is gone as soon as the removal returns, before any frame. A result
             // collected later would otherwise store Kai again and make him Survival's choice.
             EXPECT_FALSE(f.state->has_task());
             release_validation(f);
             frames_for(f, 600ms);  // room for a wrong late answer
         },
         AuthStatus::Authorizing, 1, {{"tg", "Lee"}}, {}, {}},
        {"an Error result changes neither the configuration nor the file",
         {replies::status(500)},
         [](AccountsFixture& f) {
             f.store(f.telegram(), "Kai");
             f.select("Survival", f.telegram(), "Kai");
             const auto file = f.dirs.launcher_dir() / "auth_data.json";
             // The text is taken before the state exists and compared whole, so neither the start
             // nor the failed validation may rewrite the file, not even with equal accounts.
             const std::string before = shared::files::read_file(file).value();
             f.make_state();
             ASSERT_TRUE(f.frames_until_no_task());
             EXPECT_EQ(shared::files::read_file(file).value(), before);
             // The second argument selects the colours: false gives those of the light theme, here
             // the darker red, and true those of the dark theme.
             EXPECT_EQ(f.state->account_list_value(f.config(), false), (ColouredText{"Kai (Authorization error)", {128, 0, 0}}));
             EXPECT_EQ(f.state->account_list_value(f.config(), true), (ColouredText{"Kai (Authorization error)", {255, 0, 0}}));
         },
         AuthStatus::Error, 1, {{"tg", "Kai"}}, {}, {{"Survival", {"tg", "Kai"}}}},
        {"a cancelled result: Authorizing, nothing else changes",
         {test_support::stalled()},
         [](AccountsFixture& f) {
             f.store(f.telegram(), "Kai");
             f.select("Survival", f.telegram(), "Kai");
             f.make_state();
             f.frame();
             // The request must have arrived before the runtime goes down, otherwise the one
             // expected validation might not have been sent.
             ASSERT_TRUE(profile_requests_reach(f, 1));
             f.runtime.reset();  // shutting the runtime down cancels the sign-in
             // A runtime has to be in place again for the next frame. That frame collects the
             // cancelled result and must not start the validation anew, so the count stays at 1
             // and the choice of Kai remains.
             f.runtime = std::make_unique<shared::runtime::Runtime>("accounts-test");
             f.frame();
             EXPECT_FALSE(f.state->has_task());
         },
         AuthStatus::Authorizing, 1, {{"tg", "Kai"}}, {}, {{"Survival", {"tg", "Kai"}}}},
        {"a prescribed backend's known account is chosen in one frame and validated in the next",
         {replies::user_info("Kai")},
         [](AccountsFixture& f) {
             // Lee is stored first and yet Kai is the one chosen, so the order in which accounts
             // were added does not decide.
             f.store(f.telegram(), "Lee");
             f.store(f.telegram(), "Kai");
             f.select("Survival");
             f.prescribed = f.telegram();
             f.make_state();
             f.frame();
             EXPECT_EQ(f.chosen("Survival"), (AuthProfile{f.telegram().get_id(), "Kai"}));
             // Choosing and validating are separate steps: the frame that fills in the choice ends
             // without a task, and the next frame handles it like a choice made by the player.
             EXPECT_FALSE(f.state->has_task());
             f.frame();
             EXPECT_TRUE(f.state->has_task());
             ASSERT_TRUE(f.frames_until_no_task());
         },
         AuthStatus::Authorized, 1, {{"tg", "Kai"}, {"tg", "Lee"}}, {{"tg", "Kai"}}, {{"Survival", {"tg", "Kai"}}}},
        {"metadata arriving later switches the row to the prescribed backend's form",
         {replies::user_info("Kai")},
         [](AccountsFixture& f) {
             f.store(f.telegram(), "Kai");
             f.select("Survival");
             f.make_state();
             f.frame();
             // No backend is prescribed yet, so the row offers the accounts of all backends and
             // makes no choice of its own, although Kai is the only one.
             EXPECT_EQ(f.state->begin_section(f.config(), *f.runtime, f.prescribed).form, AccountsRow::Form::AllAccounts);
             f.prescribed = AccountsFixture::offline();  // no offline account is known
             f.frame();
             // A prescribed backend without a known account gives a button instead of a list, and
             // Kai must not be chosen in its place, since he belongs to another backend.
             EXPECT_EQ(f.state->begin_section(f.config(), *f.runtime, f.prescribed).form, AccountsRow::Form::SignInButton);
             EXPECT_FALSE(f.chosen("Survival"));
             f.prescribed = f.telegram();
             f.frame();
             EXPECT_EQ(f.state->begin_section(f.config(), *f.runtime, f.prescribed).form, AccountsRow::Form::BackendAccounts);
             // Waits for the status rather than for an empty task slot, because the slot is also
             // empty in a frame that only chose Kai and has not started his validation.
             ASSERT_TRUE(f.frames_until([&] { return f.state->status() == AuthStatus::Authorized; }));
         },
         AuthStatus::Authorized, 1, {{"tg", "Kai"}}, {{"tg", "Kai"}}, {{"Survival", {"tg", "Kai"}}}},
    };

    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        AccountsFixture f;
        // The answers are scripted before the case plays, since its first frame may already send a
        // request. An empty list goes with the cases that expect no validation.
        f.services.server.script("GET", test_support::kTgProfilePath, c.profile);
        c.play(f);
        // The real id holds the server's address, which is known only once the fixture runs, while
        // the table is written before that. {"tg", "Kai"} becomes the pair of
        // f.telegram().get_id() and "Kai"; an id such as "offline" passes unchanged.
        const auto expand = [&](const AccountKeys& keys) {
            AccountKeys expanded;
            for (const auto& [id, name] : keys) expanded.emplace(id == "tg" ? f.telegram().get_id() : id, name);
            return expanded;
        };
        // The same replacement for the chosen accounts, where the id sits inside the profile
        // instead of being the key.
        std::map<std::string, AuthProfile> profiles;
        for (const auto& [instance, profile] : c.profiles) {
            profiles[instance] = {profile.auth_backend_id == "tg" ? f.telegram().get_id() : profile.auth_backend_id, profile.username};
        }
        EXPECT_EQ(f.state->status(), c.status);
        EXPECT_EQ(f.services.server.count(test_support::kTgProfilePath), c.validations);
        EXPECT_EQ(test_support::account_keys(f.state->storage().stored_accounts), expand(c.stored));
        EXPECT_EQ(test_support::account_keys(f.state->storage().confirmed_accounts), expand(c.confirmed));
        // The file is held against the stored accounts, not the confirmed ones: an account that
        // was never confirmed in this run still has to be on disk.
        EXPECT_EQ(f.file_accounts(), expand(c.stored));
        EXPECT_EQ(f.config().auth_profiles, profiles);
        // Read back from disk, so a change that was made in memory and not saved shows up here.
        EXPECT_EQ(f.saved_config().auth_profiles, profiles);
    }
}


TEST(AuthStateFrames, AResultOfAnotherAccountLeavesTheChosenAccountsStatusItsOwn) {
    AccountsFixture f;
    // A Telegram backend whose validation answers only when the test lets it, and then with
    // something that is no profile.
    test_support::TestServer telegram_service;
    // The same path serves for scripting, counting and releasing on this second server, which is
    // separate from the fixture's own services.
    const std::string profile_path = test_support::kTgProfilePath;
    telegram_service.held_body(profile_path, "not a profile");
    const AuthBackend telegram{AuthBackend::Telegram{.auth_base_url = telegram_service.url("/tg")}};
    f.store(telegram, "Kai");
    {
        // An offline account, stored as an offline sign-in leaves it (its token is the nickname).
        auth::AuthStorage storage = auth::AuthStorage::load(f.config());
        // Steve's token and uuid are exactly what his nickname leads to, so his validation can
        // succeed without any service.
        storage.stored_accounts["offline"]["Steve"] = {.access_token = "Steve", .refresh_token = std::nullopt,
                                                       .user_info = {.uuid = auth::offline_uuid("Steve").value(), .username = "Steve"}};
        // The storage loaded above already contained Kai from the store call; saving it writes
        // both accounts back, as the last check of the test confirms.
        storage.save(f.config());
    }
    f.select("Survival", telegram, "Kai");
    f.make_state();
    std::vector<std::string> shown;  // the account list's value before and after each frame
    const auto frames_until = [&](const std::function<bool()>& done) {
        return f.frames_until([&] {
            // The value is recorded inside the condition, so each check of the wait leaves a
            // sample. A wrong text that stood for a single frame is then found by the counts
            // below, while a look at the last value would miss it.
            shown.push_back(f.state->account_list_value(f.config(), true).text);
            return done();
        });
    };

    // Kai's validation is held; the player picks Steve meanwhile.
    f.frame();
    ASSERT_TRUE(test_support::eventually([&] { return telegram_service.count(profile_path) == 1; }));
    f.state->choose_account(f.config(), {"offline", "Steve"});
    // Kai's task still occupies the slot, so Steve cannot be validated yet; the row must already
    // show his name with the waiting text.
    f.frame();
    EXPECT_EQ(f.state->account_list_value(f.config(), true).text, "Steve (Authorizing...)");

    // Kai's validation fails: Steve is validated on his own and never shows Kai's error.
    telegram_service.release(profile_path);
    // Authorized can only be Steve's here, since Kai's answer is no profile. Waiting for the empty
    // slot alone could stop right after Kai's failure.
    ASSERT_TRUE(frames_until([&] { return !f.state->has_task() && f.state->status() == AuthStatus::Authorized; }));
    EXPECT_EQ(shown.back(), "Steve");
    EXPECT_EQ(std::count(shown.begin(), shown.end(), "Steve (Authorization error)"), 0);

    // A failed "Add and authenticate" (the backend answers nothing it knows) leaves the confirmed
    // Steve as he is.
    f.state->choose_backend_type(AuthBackendType::Telegram);
    // The test has scripted nothing for this path on the server, so the sign-in fails before there
    // is an account to store or choose.
    f.state->inputs().telegram_auth_base_url = telegram_service.url("/absent");
    f.state->add_and_authenticate(f.config(), *f.runtime);
    // Cleared after the sign-in was started, so the samples, and shown.back() with them, belong to
    // the failing sign-in and not to Steve's earlier validation.
    shown.clear();
    ASSERT_TRUE(frames_until([&] { return !f.state->has_task(); }));
    // The failure belongs to the account that was to be added. The status describes the chosen
    // one, and Steve was confirmed before.
    EXPECT_EQ(f.state->status(), AuthStatus::Authorized);
    EXPECT_EQ(shown.back(), "Steve");
    EXPECT_EQ(std::count(shown.begin(), shown.end(), "Steve (Authorization error)"), 0);

    // What is stored: Steve stays chosen, both accounts stay in the file.
    EXPECT_EQ(f.saved_config().auth_profiles.at("Survival"), (AuthProfile{"offline", "Steve"}));
    EXPECT_EQ(f.file_accounts(), (AccountKeys{{telegram.get_id(), "Kai"}, {"offline", "Steve"}}));
}

// After a Cancel, Kai (whose token Telegram refuses) reads Error and waits for the player: nothing
// validates him by itself, not even the Cancel. The refresh button validates him without asking
// the player; picking him again while that validation runs replaces it by one that may ask, and so
// does picking another account and then him; every Cancel leaves him not signed in, with no window.
TEST(AuthStateFrames, AnAccountWhoseSignInWasCancelledIsAskedForAgainOnlyWhenThePlayerPicksIt) {
    AccountsFixture f;
    f.services.script_telegram_login();
    // The poll gets no answer, so a login once begun stays open and its prompt stays up until the
    // test cancels it.
    f.services.server.script("POST", test_support::kTgPollPath, {test_support::stalled()});
    // The second validation, the refresh button's, is held.
    f.services.server.script("GET", test_support::kTgProfilePath, {replies::status(401), held(replies::status(401)), replies::status(401)});
    f.store(f.telegram(), "Kai");
    {
        auth::AuthStorage storage = auth::AuthStorage::load(f.config());
        storage.stored_accounts["offline"]["Steve"] = {.access_token = "Steve", .refresh_token = std::nullopt,
                                                       .user_info = {.uuid = auth::offline_uuid("Steve").value(), .username = "Steve"}};
        storage.save(f.config());
    }
    f.select("Survival", f.telegram(), "Kai");
    const AuthProfile kai{f.telegram().get_id(), "Kai"};
    f.make_state();
    const auto logins = [&] { return f.services.server.count(test_support::kTgStartPath); };
    const auto validations = [&] { return f.services.server.count(test_support::kTgProfilePath); };
    const auto prompted = [&] { return f.frames_until([&] { return f.state->sign_in_prompt().has_value(); }); };
    // The state after a refusal that must not disturb the player: nothing running, the status
    // Error, and no prompt.
    const auto refused_quietly = [&] {
        EXPECT_FALSE(f.state->has_task());
        EXPECT_EQ(f.state->status(), AuthStatus::Error);
        EXPECT_FALSE(f.state->sign_in_prompt());
    };
    const auto cancel = [&] {
        // Measured anew for each call, because the Cancels happen after 1, 3 and 4 validations;
        // what matters is that the number does not grow.
        const std::size_t before = validations();
        f.state->abandon_sign_in(f.config(), *f.runtime);
        // Set at once, without a frame in between. This mark is what keeps the following frames
        // from validating the still chosen and unconfirmed Kai again.
        EXPECT_TRUE(f.state->waits_for_player(kai));
        refused_quietly();
        f.frame();
        f.frame();
        refused_quietly();  // no task started since, so no request can come
        EXPECT_EQ(validations(), before);
    };

    ASSERT_TRUE(prompted());
    cancel();
    EXPECT_EQ(validations(), 1U);
    f.state->refresh_account(f.config(), *f.runtime);
    // The refresh has to be at the server, and held there, before Kai is picked again; only then
    // does the pick meet a running validation.
    ASSERT_TRUE(profile_requests_reach(f, 2));
    f.state->choose_chosen_account_again(f.config(), *f.runtime);  // while that validation is held
    // The player's pick lifts the mark immediately, so this sign-in may ask him again.
    EXPECT_FALSE(f.state->waits_for_player(kai));
    ASSERT_TRUE(prompted());
    // The first login and this one: the refresh in between started none, and its replaced
    // validation brought no prompt.
    EXPECT_EQ(logins(), 2U);
    EXPECT_EQ(validations(), 3U);
    cancel();

    // Steve is validated offline, so this detour adds no profile request. Leaving Kai and coming
    // back counts as picking him, although he had just been cancelled.
    f.state->choose_account(f.config(), {"offline", "Steve"});
    ASSERT_TRUE(f.frames_until([&] { return f.state->status() == AuthStatus::Authorized; }));
    f.state->choose_account(f.config(), kai);
    ASSERT_TRUE(prompted());
    EXPECT_EQ(logins(), 3U);
    cancel();

    f.state->refresh_account(f.config(), *f.runtime);  // validated without the player
    ASSERT_TRUE(f.frames_until_no_task());
    // The 401 that led to a prompt after a pick now ends in Error, because a refresh may not ask
    // the player. The fifth validation is counted, the logins stay at 3.
    refused_quietly();
    EXPECT_EQ(validations(), 5U);
    EXPECT_EQ(logins(), 3U);
    f.state->remove_account(f.config());
    // Removing the account also forgets its mark, so the same account added later does not start
    // out waiting.
    EXPECT_FALSE(f.state->waits_for_player(kai));
    // The refresh's reply was replaced before it was ever let go; releasing it leaves nothing held
    // on the server when the test ends.
    f.services.server.release(test_support::kTgProfilePath);
}

// "Tester" in "auth_data.json" holds the user name "Other" (an edited or a foreign file). Its
// validation's result is matched to it by the key it was chosen with, so it is validated once in
// the run like any account: a failure only sets the status, which an instance switch shows again
// without a request, and a Cancel ends the sign-in until the player picks the account again.
TEST(AuthStateFrames, ARecordWhoseUserNameIsNotItsKeyIsValidatedOncePerRun) {
    const auto tester_chosen = [](AccountsFixture& f) {
        // The third argument is the user name inside the record, while "Tester" is the key it is
        // stored under and chosen by.
        f.store(f.telegram(), "Tester", "Other");
        f.select("Survival", f.telegram(), "Tester");
        f.make_state();
    };
    const auto validations = [](AccountsFixture& f) { return f.services.server.count(test_support::kTgProfilePath); };
    // Frames enough to start whatever the state would start by itself; none may have.
    const auto stays_settled = [&](AccountsFixture& f, AuthStatus status) {
        for (int frame = 0; frame < 3; ++frame) f.frame();
        EXPECT_FALSE(f.state->has_task());
        EXPECT_EQ(f.state->status(), status);
        EXPECT_EQ(validations(f), 1U);
    };
    {
        SCOPED_TRACE("the profile service answers 500");
        AccountsFixture f;
        f.services.server.script("GET", test_support::kTgProfilePath, {replies::status(500)});
        tester_chosen(f);
        ASSERT_TRUE(f.frames_until([&] { return !f.state->has_task() && f.state->status() == AuthStatus::Error; }));
        stays_settled(f, AuthStatus::Error);
        // The row shows the key, not the "Other" from the record, since the choice names the
        // account by its key.
        EXPECT_EQ(f.state->account_list_value(f.config(), true).text, "Tester (Authorization error)");
        // Going to an instance without a choice and back must show the earlier Error again.
        // Starting over on the return would raise the count to 2, which stays_settled rejects.
        f.config().selected_instance_name = "Creative";  // no account chosen there
        f.frame();
        f.config().selected_instance_name = "Survival";
        stays_settled(f, AuthStatus::Error);
        // Still one entry under its old key: the validation neither renamed the record nor added a
        // second one named "Other".
        EXPECT_EQ(f.file_accounts(), (AccountKeys{{f.telegram().get_id(), "Tester"}}));
    }
    {
        SCOPED_TRACE("the profile service answers 401, and the sign-in window is cancelled");
        AccountsFixture f;
        f.services.script_telegram_login();
        f.services.server.script("POST", test_support::kTgPollPath, {test_support::stalled()});
        f.services.server.script("GET", test_support::kTgProfilePath, {replies::status(401)});
        tester_chosen(f);
        ASSERT_TRUE(f.frames_until([&] { return f.state->sign_in_prompt().has_value(); }));
        f.state->abandon_sign_in(f.config(), *f.runtime);
        // The cancelled sign-in is also matched by the key. Matched by "Other", the chosen Tester
        // would look untouched and the next frame would validate him again.
        stays_settled(f, AuthStatus::Error);
        EXPECT_FALSE(f.state->sign_in_prompt());
        EXPECT_EQ(f.services.server.count(test_support::kTgStartPath), 1U);

        f.state->choose_chosen_account_again(f.config(), *f.runtime);  // the player picks it again
        ASSERT_TRUE(f.frames_until([&] { return f.state->sign_in_prompt().has_value(); }));
        // The pick runs the whole way again: a second validation, refused like the first, and a
        // second login with its prompt.
        EXPECT_EQ(validations(f), 2U);
        EXPECT_EQ(f.services.server.count(test_support::kTgStartPath), 2U);
    }
}

TEST(AuthStateFrames, AnOfflineNicknameIsAskedForSentAndStoredWhileClosingTheWindowAbandonsTheSignIn) {
    AccountsFixture f;
    f.select("Survival");
    f.prescribed = AccountsFixture::offline();
    f.make_state();
    // Offline is prescribed and no offline account is known, so the frame leaves the row with its
    // button and starts nothing by itself.
    f.frame();
    EXPECT_EQ(f.state->begin_section(f.config(), *f.runtime, f.prescribed).form, AccountsRow::Form::SignInButton);
    ASSERT_TRUE(f.state->sign_in_button_enabled());
    f.state->sign_in_with(f.config(), *f.runtime, *f.prescribed);  // the button's click
    // Disabled as soon as the click has started the sign-in, without waiting for a frame, so a
    // second click cannot start another.
    EXPECT_FALSE(f.state->sign_in_button_enabled());
    // The sign-in itself asks for the nickname and then waits, so the request shows up only some
    // frames after the click.
    ASSERT_TRUE(f.frames_until([&] { return f.state->nickname_requested(); }));

    // Two characters are below the minimum of three, so sending must stay blocked; "Steve" with
    // five passes.
    f.state->inputs().offline_nickname = "St";
    EXPECT_FALSE(f.state->can_send_nickname());
    f.state->inputs().offline_nickname = "Steve";
    ASSERT_TRUE(f.state->can_send_nickname());
    f.state->send_offline_nickname();
    ASSERT_TRUE(f.frames_until_no_task());
    EXPECT_FALSE(f.state->nickname_requested());
    EXPECT_EQ(f.state->status(), AuthStatus::Authorized);
    EXPECT_EQ(f.state->inputs().offline_nickname, "Steve");  // the field keeps its text
    EXPECT_EQ(f.chosen("Survival"), (AuthProfile{"offline", "Steve"}));
    const auto stored = f.state->storage().get_by_id("offline", "Steve");
    ASSERT_TRUE(stored);
    EXPECT_TRUE(stored->confirmed);
    // Written out instead of computed with offline_uuid, so a change in how the id is derived from
    // the nickname fails here rather than giving existing accounts a new id unnoticed.
    EXPECT_EQ(stored->auth_data.user_info.uuid, "e9df5bd1-28bb-31c6-8eb0-4ad41f47d874");
    EXPECT_EQ(f.file_accounts(), (AccountKeys{{"offline", "Steve"}}));

    // Another offline sign-in, whose window is closed instead of answered.
    f.state->sign_in_with(f.config(), *f.runtime, *f.prescribed);
    ASSERT_TRUE(f.frames_until([&] { return f.state->nickname_requested(); }));
    f.state->abandon_sign_in(f.config(), *f.runtime);
    EXPECT_FALSE(f.state->has_task());
    EXPECT_FALSE(f.state->nickname_requested());
    // Frames after the cancel give a late result or a renewed request the chance to appear;
    // neither may, and the file keeps its one account.
    frames_for(f, 100ms);
    EXPECT_FALSE(f.state->has_task());
    EXPECT_EQ(f.state->status(), AuthStatus::Authorized);  // the chosen account was confirmed before
    EXPECT_EQ(f.file_accounts(), (AccountKeys{{"offline", "Steve"}}));
}

TEST(AuthStateFrames, TheAuthorizationWindowFollowsThePromptOfTheCurrentSignInWithItsOwnQrCode) {
    AccountsFixture f;
    f.services.script_telegram_login();
    // Telegram's poll is stalled and Microsoft's token reply is held: the first sign-in can only
    // be replaced or cancelled, the second finishes when the test says so.
    f.services.server.script("POST", test_support::kTgPollPath, {test_support::stalled()});
    f.services.server.script("POST", test_support::kDeviceCodePath, {replies::device_code()});
    f.services.server.script("POST", test_support::kMsTokenPath, {held(replies::ms_token())});
    f.services.script_exchange();
    f.services.server.script("GET", test_support::kProfilePath, {replies::minecraft_profile("Alex")});
    f.select("Survival");
    f.make_state();

    // Builds the expected picture from the link alone and decodes it in a second headless ImGui.
    // The comparison is thus made on decoded pixels, and the upload count of the fixture's own
    // ImGui stays untouched.
    const auto qr_picture = [](const std::string& url) {
        const std::vector<std::uint8_t> png = utils::qr_code_png(utils::encode_qr_code(url).value());
        test_support::HeadlessImGui decoder;  // a cache of its own decodes the bytes as the window's does
        decoder.frame([&] { gui::image_from_bytes("decode", png, ImVec2(1000, 1000)); });
        return decoder.textures().uploads.at(0).pixels;
    };

    f.state->sign_in_with(f.config(), *f.runtime, f.telegram());
    ASSERT_TRUE(f.frames_until([&] { return f.state->sign_in_prompt().has_value(); }));
    f.frame();  // a picture drawn again is not uploaded again
    const std::string telegram_link = "https://t.me/sorvel_bot?start=MARKER-login";
    EXPECT_EQ(f.state->sign_in_prompt(), lang::LangMessage::auth_message(telegram_link));
    ASSERT_EQ(f.imgui.textures().uploads.size(), 1U);
    EXPECT_EQ(f.imgui.textures().uploads[0].pixels, qr_picture(telegram_link));

    // A second sign-in replaces the first: its prompt and its code are drawn, the old picture freed.
    f.state->sign_in_with(f.config(), *f.runtime, AccountsFixture::microsoft());
    ASSERT_TRUE(f.frames_until([&] { return f.state->sign_in_prompt().has_value(); }));
    const std::string device_link = "https://www.microsoft.com/link?otc=ABCD-EFGH";
    EXPECT_EQ(f.state->sign_in_prompt(), lang::LangMessage::device_auth_message(device_link, "ABCD-EFGH"));
    // The uploads add up over the test, so index 1 is the second code. Two uploads, one release
    // and one live image mean that the first texture was freed when its prompt went.
    ASSERT_EQ(f.imgui.textures().uploads.size(), 2U);
    EXPECT_EQ(f.imgui.textures().uploads[1].pixels, qr_picture(device_link));
    EXPECT_EQ(f.imgui.textures().releases.size(), 1U);
    EXPECT_EQ(f.imgui.images().size(), 1U);

    // The frame that collects the result no longer shows the window.
    f.services.server.release(test_support::kMsTokenPath);
    ASSERT_TRUE(f.frames_until([&] { return !f.state->has_task(); }));
    EXPECT_EQ(f.state->status(), AuthStatus::Authorized);
    EXPECT_FALSE(f.state->sign_in_prompt());
    // With the window gone its picture goes too: no live image, and the second release matches the
    // second upload.
    EXPECT_EQ(f.imgui.images().size(), 0U);
    EXPECT_EQ(f.imgui.textures().releases.size(), 2U);
    EXPECT_EQ(f.chosen("Survival"), (AuthProfile{"microsoft", "Alex"}));

    // "Cancel" drops the sign-in; the window is gone from the next frame on.
    f.state->sign_in_with(f.config(), *f.runtime, f.telegram());
    ASSERT_TRUE(f.frames_until([&] { return f.state->sign_in_prompt().has_value(); }));
    f.state->abandon_sign_in(f.config(), *f.runtime);
    f.frame();
    EXPECT_FALSE(f.state->has_task());
    EXPECT_FALSE(f.state->sign_in_prompt());
    EXPECT_EQ(f.imgui.images().size(), 0U);
    EXPECT_EQ(f.state->status(), AuthStatus::Authorized);  // the chosen Microsoft account is confirmed
}

TEST(AuthStateFrames, TheAddAccountWindowBuildsItsBackendFromTheTextsAsTypedAndStartsWithIt) {
    AccountsFixture f;
    f.services.server.script("POST", test_support::kDeviceCodePath, {replies::device_code()});
    f.services.server.script("POST", test_support::kMsTokenPath, {test_support::stalled()});
    f.select("Survival");
    f.make_state();
    // Opening the window sets its defaults, so the first backend built from it is Microsoft, which
    // needs no text.
    f.state->add_account(f.config(), *f.runtime, std::nullopt);
    EXPECT_EQ(f.state->backend_from_inputs(), AccountsFixture::microsoft());

    // The return value tells whether the type changed: true for the switch to Ely.by, false when
    // it is picked again.
    ASSERT_TRUE(f.state->choose_backend_type(AuthBackendType::ElyBy));
    EXPECT_FALSE(f.state->choose_backend_type(AuthBackendType::ElyBy));
    // Empty fields still give a backend, with empty strings in it; nothing is refused or filled in
    // at this point.
    EXPECT_EQ(f.state->backend_from_inputs(), (AuthBackend{AuthBackend::ElyBy{.client_id = "", .client_secret = ""}}));
    // The spaces are there on purpose. They must reach the backend unchanged, as must the space
    // and the final slash of the address below, because a trimmed text would be a different
    // backend.
    f.state->inputs().elyby_client_id = " id ";
    f.state->inputs().elyby_client_secret = "s e";
    f.state->choose_backend_type(AuthBackendType::Telegram);
    f.state->inputs().telegram_auth_base_url = " https://tg.example/ ";
    EXPECT_EQ(f.state->backend_from_inputs(), (AuthBackend{AuthBackend::Telegram{.auth_base_url = " https://tg.example/ "}}));
    f.state->choose_backend_type(AuthBackendType::ElyBy);
    // Coming back from Telegram finds the Ely.by texts as they were: the type only selects which
    // fields are used and clears none.
    EXPECT_EQ(f.state->backend_from_inputs(), (AuthBackend{AuthBackend::ElyBy{.client_id = " id ", .client_secret = "s e"}}));
    f.state->choose_backend_type(AuthBackendType::Offline);
    EXPECT_EQ(f.state->backend_from_inputs(), AccountsFixture::offline());
    // One frame is drawn with the window open on the Offline type before the test goes on to
    // Microsoft.
    f.frame();

    f.state->choose_backend_type(AuthBackendType::Microsoft);
    // The click closes the window and starts the task at once; both are checked before the next
    // frame.
    f.state->add_and_authenticate(f.config(), *f.runtime);
    EXPECT_FALSE(f.state->add_account_window_open());
    EXPECT_TRUE(f.state->has_task());
    ASSERT_TRUE(f.frames_until([&] { return f.state->sign_in_prompt().has_value(); }));
    EXPECT_EQ(f.services.server.count(test_support::kDeviceCodePath), 1U);
    EXPECT_EQ(f.state->inputs().telegram_auth_base_url, " https://tg.example/ ");  // kept for the next time
}

TEST(AuthStateFrames, TheAllAccountsListSortsByBytesAndTellsBackendsApartByProviderAndTag) {
    AccountsFixture f;
    // "telegram_http://127.0.0.1:<port>/tg" before "telegram_https://...": ':' is below 's'.
    const AuthBackend other_telegram{AuthBackend::Telegram{.auth_base_url = "https://other.example"}};
    // "bob" is stored before "Bob" so that the order of storing cannot pass for sorting. By bytes
    // 'B' (0x42) comes before 'b' (0x62).
    f.store(AccountsFixture::microsoft(), "bob");
    f.store(AccountsFixture::microsoft(), "Bob");
    f.store(AccountsFixture::offline(), "Bob");
    f.store(f.telegram(), "Bob");
    f.store(other_telegram, "Bob");
    f.select("Survival");
    AuthState& state = f.make_state();

    std::vector<std::string> labels;
    for (const auto& [id, name] : state.all_accounts()) labels.push_back(state.account_entry_label(id, name));
    // Computed here because the id contains the server's port, which differs from run to run; the
    // tags of Microsoft and Offline are constant and can be written out below.
    const std::string tag = account_tag(f.telegram().get_id());
    const std::string other_tag = account_tag(other_telegram.get_id());
    // Two Telegram accounts with the same name differ in their label only by this tag.
    EXPECT_NE(tag, other_tag);
    // Backends come first in the order of their ids (microsoft, offline, telegram_...), then the
    // names within each backend.
    EXPECT_EQ(labels, (std::vector<std::string>{"Bob (Microsoft #C2CF)", "bob (Microsoft #C2CF)", "Bob (Offline #9445)",
                                                "Bob (Telegram #" + tag + ")", "Bob (Telegram #" + other_tag + ")"}));

    state.choose_account(f.config(), {"offline", "Bob"});
    // Checked before any frame: picking an account saves the configuration right away, while its
    // validation waits for the next frame.
    EXPECT_EQ(f.saved_config().auth_profiles.at("Survival"), (AuthProfile{"offline", "Bob"}));
    f.frame();  // handled on the next frame: an offline account validates without a service
    ASSERT_TRUE(f.frames_until_no_task());
    EXPECT_EQ(state.status(), AuthStatus::Authorized);
    EXPECT_EQ(state.backend_accounts(AccountsFixture::microsoft()), (std::vector<std::string>{"Bob", "bob"}));
}

// Three to sixteen characters out of ASCII letters, digits and the underscore. The table tests
// both edges: 2 and 3 characters at the lower end, 16 and 17 at the upper. Spaces, '-', '.' and
// letters outside ASCII are refused whatever the length.
TEST(AuthState, NicknameRule) {
    const std::pair<std::string_view, bool> cases[] = {
        {"", false},          {"ab", false},          {"abc", true},  {"A_1", true},
        {"abcdefghijklmnop", true},                   {"abcdefghijklmnopq", false},
        {"Steve_2024", true}, {"ste-ve", false},      {"ste ve", false},
        {"   ", false},       {"ste.ve", false},      {"stéve", false}, {"Стив", false},
    };
    for (const auto& [nickname, valid] : cases) EXPECT_EQ(is_valid_nickname(nickname), valid) << nickname;
}

// Four characters each. They stand in the labels the player sees, so a change in the hash, in its
// input or in the case of the letters would alter how known accounts are shown.
TEST(AuthState, AccountTagsAreTheStartOfTheHashInUpperCaseHexadecimal) {
    EXPECT_EQ(account_tag("microsoft"), "C2CF");
    EXPECT_EQ(account_tag("offline"), "9445");
    EXPECT_EQ(account_tag("telegram_http://x"), "F437");
}

TEST(AuthState, TheAccountListsCurrentValueIsColouredByStatusAndTheme) {
    struct Case {
        AuthStatus status;
        std::string text;
        // The colours for the light and the dark theme; the loop below gets them by passing false
        // and true. Authorized is the one status with the same colour in both, and the one whose
        // fourth component is written out.
        LabelColour light, dark;
    };
    const Case cases[] = {
        {AuthStatus::Authorizing, "Kai (Authorizing...)", {0, 128, 128}, {173, 216, 230}},
        {AuthStatus::Authorized, "Kai", {64, 254, 0, 128}, {64, 254, 0, 128}},
        {AuthStatus::Error, "Kai (Authorization error)", {128, 0, 0}, {255, 0, 0}},
        {AuthStatus::Offline, "Kai (Offline)", {128, 128, 0}, {255, 255, 0}},
        {AuthStatus::Timeout, "Kai (Authorization timeout)", {128, 0, 128}, {255, 0, 255}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(get_combobox_text("Kai", c.status, Lang::English, false), (ColouredText{c.text, c.light}));
        EXPECT_EQ(get_combobox_text("Kai", c.status, Lang::English, true), (ColouredText{c.text, c.dark}));
    }
    // Only the status text is translated; the account's name stays in front of it as it is.
    EXPECT_EQ(get_combobox_text("Kai", AuthStatus::Offline, Lang::Russian, true).text, "Kai (Офлайн)");
}

TEST(AuthState, ButtonLabelsAndBackendNames) {
    AccountsFixture f;
    AuthState& state = f.make_state();
    // Offline has a wording of its own, since there is no provider to authorize with; the other
    // three share one sentence with the backend's name put in.
    EXPECT_EQ(state.sign_in_button_label(AccountsFixture::offline(), Lang::English), "Add offline account");
    EXPECT_EQ(state.sign_in_button_label(f.telegram(), Lang::English), "Authorize using Telegram");
    EXPECT_EQ(state.sign_in_button_label(AccountsFixture::microsoft(), Lang::English), "Authorize using Microsoft");
    EXPECT_EQ(state.sign_in_button_label(AuthBackend{AuthBackend::ElyBy{"id", "secret"}}, Lang::English), "Authorize using Ely.by");
    // First the English, then the Russian name. The three provider names are the same in both
    // languages, and only Offline is translated.
    const std::pair<AuthBackendType, std::pair<std::string, std::string>> names[] = {
        {AuthBackendType::Microsoft, {"Microsoft", "Microsoft"}},
        {AuthBackendType::ElyBy, {"Ely.by", "Ely.by"}},
        {AuthBackendType::Telegram, {"Telegram", "Telegram"}},
        {AuthBackendType::Offline, {"Offline", "Офлайн"}},
    };
    for (const auto& [type, name] : names) {
        EXPECT_EQ(state.get_type_display_name(type, Lang::English), name.first);
        EXPECT_EQ(state.get_type_display_name(type, Lang::Russian), name.second);
    }
}

}  // namespace
}  // namespace launcher::app
