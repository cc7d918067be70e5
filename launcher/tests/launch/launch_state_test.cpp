// The launch section's decisions and its state: which account is usable, what the buttons do by
// themselves, what "Download and launch" and "Cancel launch" start and stop, and how a game's end
// is collected.
#include "app/launch_state.hpp"

#include <gtest/gtest.h>

#include "app/metadata_state.hpp"
#include "logs/logs.hpp"
#include "support/eventually.hpp"
#include "support/fake_opener.hpp"
#include "support/game_installation.hpp"
#include "support/launch_section_app.hpp"
#include "support/test_server.hpp"
#include "support/window_states.hpp"

namespace launcher::app {
namespace {

namespace fs = std::filesystem;
using auth::AuthStatus;
using test_support::eventually;
using test_support::GameInstallation;

using RecordingActions = test_support::RecordingLaunchActions;

// Runs a table over one configuration and one account store. A stored account is usable while the
// status is Offline, but not on Error, Timeout or Authorizing. A confirmed account stays usable
// even on Error. A name found in neither map, or no chosen name, gives no account.
TEST(UsableAccount, ConfirmedInThisRunOrStoredWhileTheServiceIsUnreachable) {
    config::Config config;
    config.selected_instance_name = "Survival";
    auth::AuthStorage accounts;
    // Each name is put into just one of the two maps, so the result of a case shows which map the
    // decision rested on.
    accounts.stored_accounts["offline"]["Stored"] = test_support::test_account();
    accounts.confirmed_accounts["offline"]["Confirmed"] = test_support::test_account();
    struct Case {
        std::optional<std::string> chosen;
        AuthStatus status;
        bool usable;
    };
    const Case cases[] = {
        {std::nullopt, AuthStatus::Authorized, false},  {"Unknown", AuthStatus::Offline, false},
        {"Stored", AuthStatus::Offline, true},          {"Stored", AuthStatus::Error, false},
        {"Stored", AuthStatus::Timeout, false},         {"Stored", AuthStatus::Authorizing, false},
        {"Confirmed", AuthStatus::Authorized, true},    {"Confirmed", AuthStatus::Error, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.chosen.value_or("(none)") + " " + std::to_string(static_cast<int>(c.status)));
        // The configuration is shared by the cases, so the previous choice has to go first.
        // Otherwise a case without a chosen account would inherit the one before it as soon as the
        // table is reordered.
        config.auth_profiles.clear();
        if (c.chosen) config.auth_profiles["Survival"] = {"offline", *c.chosen};
        EXPECT_EQ(usable_account(config, accounts, c.status).has_value(), c.usable);
    }
    // Authorizing counts as online here, although in the table above the same status does not make
    // a stored account usable. The two decisions are separate, and changing one must not change
    // the other.
    const std::pair<AuthStatus, bool> online[] = {{AuthStatus::Authorizing, true}, {AuthStatus::Authorized, true},
                                                  {AuthStatus::Error, false},      {AuthStatus::Offline, false},
                                                  {AuthStatus::Timeout, false}};
    for (const auto& [status, expected] : online) EXPECT_EQ(is_online(status), expected);
    EXPECT_EQ(launch_button_text(true, config::Lang::English), "Launch");
    EXPECT_EQ(launch_button_text(false, config::Lang::English), "Launch (Offline)");
    EXPECT_EQ(launch_button_text(false, config::Lang::Russian), "Запустить (Офлайн)");
}

// Checks which fact wins when several could decide the line. Missing metadata hides even an
// installed Java, because the version number comes from the metadata, and a running download
// replaces "not installed". The second argument of java_status_line picks the dark or the light
// colour.
TEST(JavaStatusLine, TextsAndColoursOfBothThemes) {
    using C = LabelColour;
    LaunchFacts facts;
    facts.metadata = std::make_shared<const version::CompleteVersionMetadata>(
        test_support::launch_metadata("Old", {test_support::kLaunchLegacyDocument}));
    struct Case {
        bool metadata;
        JavaStatus status;
        bool downloading;
        std::string text;
        C dark;
        C light;
    };
    // The legacy document makes the version 8, hence "Java 8 installed". The colour of that line
    // is the one with a fourth component, 128, and it is the same in both themes; the other rows
    // give three components and differ between themes.
    const Case cases[] = {
        {false, JavaStatus::Installed, false, "Unknown Java version", {173, 216, 230}, {0, 128, 128}},
        {true, JavaStatus::Checking, false, "Checking Java...", {173, 216, 230}, {0, 128, 128}},
        {true, JavaStatus::NotInstalled, true, "Downloading Java...", {173, 216, 230}, {0, 128, 128}},
        {true, JavaStatus::NotInstalled, false, "Java 8 not installed", {255, 255, 224}, {128, 128, 0}},
        {true, JavaStatus::Installed, false, "Java 8 installed", {64, 254, 0, 128}, {64, 254, 0, 128}},
        {true, JavaStatus::DownloadError, false, "Error downloading Java", {255, 0, 0}, {128, 0, 0}},
        {true, JavaStatus::NoConnection, false, "No connection to Java download server", {255, 255, 0}, {128, 128, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        // Works on a copy, because the first case drops the metadata and the later ones still need
        // it.
        LaunchFacts shown = facts;
        if (!c.metadata) shown.metadata.reset();
        shown.java_status = c.status;
        shown.java_downloading = c.downloading;
        EXPECT_EQ(java_status_line(shown, true).message.to_string(config::Lang::English), c.text);
        EXPECT_EQ(java_status_line(shown, true).colour, c.dark);
        EXPECT_EQ(java_status_line(shown, false).colour, c.light);
    }
}

// An installed, up-to-date instance with a usable account, whose "java" is a shell script.
class LaunchStateTest : public ::testing::Test {
protected:
    // Prepares everything for a launch except the script itself: the configuration already points
    // at java(), but a test that expects a game to start has to call game_runs first. Hiding is
    // switched off here, so a test that wants it must turn it on.
    LaunchStateTest() {
        fs::create_directories(dirs_.home / "tmp");
        game_.install_files("linux", "x86_64");
        game_.select(dirs_.config, "offline", java().string());
        dirs_.config.hide_launcher_after_launch = false;
        facts_.metadata = std::make_shared<const version::CompleteVersionMetadata>(game_.metadata);
        facts_.instance_status = version::InstanceStatus::UpToDate;
        facts_.account = test_support::test_account();
        facts_.java_status = JavaStatus::Installed;
    }

    fs::path java() const { return dirs_.home / "java"; }
    // The script counts its starts in the instance directory, then runs `body`.
    void game_runs(std::string_view body) { test_support::write_script(java(), "echo started >> starts\n" + std::string(body)); }
    // Each start appends one line, so the newlines are the number of starts. The script writes to
    // a relative path, which works because the game runs in the instance directory. With no start
    // there is no file, and that has to count as 0.
    int starts() const {
        const std::string text = test_support::read_all(game_.instance_dir() / "starts");
        return static_cast<int>(std::count(text.begin(), text.end(), '\n'));
    }

    // Frames of the section's steps until the running game's end is collected.
    void collect(LaunchState& state) {
        // A fatal assertion in a helper leaves the helper alone, not the test that called it.
        // After a timeout the test therefore goes on, and its own checks of the status fail as
        // well.
        ASSERT_TRUE(eventually([&] {
            state.collect_finished_game(dirs_.config);
            return !state.is_watching();
        }));
    }

    // The order of these members matters: game_ is initialised from dirs_, so dirs_ must come
    // first. Destruction runs the other way, so the runtime is gone before the directories are,
    // and a LaunchState local to a test is gone before both.
    test_support::LauncherDirs dirs_;
    GameInstallation game_{dirs_.launcher_dir(), test_support::launch_metadata("Survival", {test_support::kLaunchModernDocument})};
    shared::runtime::Runtime runtime_{"launch-state-test"};
    tasks::GuiContext context_;
    LaunchFacts facts_;
    RecordingActions actions_;
};

// Follows the flag through three unclicked presses. The first finds the section busy and leaves
// the flag set, the second launches and clears it, and the third, after the game has ended, does
// nothing. That is why the script is counted once.
TEST_F(LaunchStateTest, TheLaunchFlagFiresTheLaunchButtonOnceItIsEnabled) {
    game_runs("exit 0");
    LaunchState state(context_, true);
    LaunchFacts busy = facts_;
    busy.busy = true;
    state.press_launch(false, busy, dirs_.config, runtime_);
    EXPECT_TRUE(state.launch_on_start());
    EXPECT_EQ(state.status(), LaunchStatus{LaunchStatus::Idle{}});

    state.press_launch(false, facts_, dirs_.config, runtime_);
    EXPECT_FALSE(state.launch_on_start());
    ASSERT_NE(state.status().get_if<LaunchStatus::GameRunning>(), nullptr);
    collect(state);
    EXPECT_EQ(state.status(), LaunchStatus{LaunchStatus::Idle{}});
    state.press_launch(false, facts_, dirs_.config, runtime_);
    EXPECT_EQ(state.status(), LaunchStatus{LaunchStatus::Idle{}});
    EXPECT_EQ(starts(), 1);
    EXPECT_TRUE(context_.take_commands() == std::vector<tasks::WindowCommand>{tasks::SetVisible{true}});  // the hide flag is off
}

// Both flags are cleared before the launch: a failure shows "Error launching" and is not retried.
TEST_F(LaunchStateTest, AFailedLaunchIsLoggedOnceAndNotRetried) {
    // The facts will later claim that Java is installed while the configuration has no path to it.
    // The button is then enabled, but the launch itself fails, which is the failure this test
    // needs.
    dirs_.config.java_paths.clear();
    LaunchState state(context_, true);
    facts_.instance_status = version::InstanceStatus::Outdated;
    facts_.java_status = JavaStatus::NotInstalled;
    // The launch flag presses this button by itself, because the instance is outdated. The press
    // uses up that flag and sets launch_after_download, which is what triggers the launch once the
    // facts below say that everything is ready.
    state.press_download_and_launch(false, facts_, actions_);
    EXPECT_TRUE(state.launch_after_download());

    facts_.instance_status = version::InstanceStatus::UpToDate;
    facts_.java_status = JavaStatus::Installed;
    shared::logs::LogCapture log;
    // Keeps just the records of the section's own target, so that whatever other code logs during
    // a launch does not change the counts.
    const auto section_records = [&] {
        std::vector<shared::logs::Record> records;
        for (auto& record : log.records()) {
            if (record.target == "launcher::app::launch_state") records.push_back(std::move(record));
        }
        return records;
    };
    // The first frame clears the flag and fails. The next two find no flag and no click, so they
    // must add no record; a flag cleared only after success would give three.
    for (int frame = 0; frame < 3; ++frame) state.press_launch(false, facts_, dirs_.config, runtime_);
    EXPECT_EQ(state.status(), LaunchStatus{LaunchStatus::LaunchFailed{}});
    EXPECT_FALSE(state.launch_after_download());
    ASSERT_EQ(section_records().size(), 1U);
    EXPECT_EQ(section_records()[0].level, shared::logs::Level::Error);
    EXPECT_EQ(section_records()[0].message, "Error launching Minecraft:\nJava path for version Survival not found");

    state.press_launch(true, facts_, dirs_.config, runtime_);  // a click tries again
    // The capture is cumulative: one record from the flagged launch and one from the click.
    EXPECT_EQ(section_records().size(), 2U);
}

// What "Download and launch" starts depends on the synchronisation and Java statuses; while
// blocked it does nothing at all, not even by itself.
TEST_F(LaunchStateTest, DownloadAndLaunchStartsWhatIsMissing) {
    // An edit of the base facts and what must follow from it. "pressed" means that the press was
    // accepted and will lead to a launch later, which is not the same as something having been
    // started.
    struct Case {
        std::string_view name;
        std::function<void(LaunchFacts&)> facts;
        bool pressed;
        int syncs;
        int java_downloads;
    };
    // The base is an outdated instance with Java installed, so an unchanged case starts one
    // synchronisation and no Java download. A failed or unreachable Java download is tried again,
    // but one already running is not started twice. Without metadata the press is accepted and
    // remembered, yet nothing starts. The last four cases are blocked.
    const Case cases[] = {
        {"nothing there", [](LaunchFacts& f) { f.java_status = JavaStatus::NotInstalled; }, true, 1, 1},
        {"synchronised", [](LaunchFacts& f) { f.synced = true, f.java_status = JavaStatus::NotInstalled; }, true, 0, 1},
        {"Java installed", [](LaunchFacts&) {}, true, 1, 0},
        {"Java download failed", [](LaunchFacts& f) { f.java_status = JavaStatus::DownloadError; }, true, 1, 1},
        {"Java server unreachable", [](LaunchFacts& f) { f.java_status = JavaStatus::NoConnection; }, true, 1, 1},
        {"Java downloading", [](LaunchFacts& f) { f.java_status = JavaStatus::NotInstalled, f.java_downloading = true; }, true, 1, 0},
        {"no metadata yet", [](LaunchFacts& f) { f.metadata.reset(), f.java_status = JavaStatus::NotInstalled; }, true, 0, 0},
        {"busy", [](LaunchFacts& f) { f.busy = true; }, false, 0, 0},
        {"instance unknown", [](LaunchFacts& f) { f.instance_status.reset(); }, false, 0, 0},
        {"no usable account", [](LaunchFacts& f) { f.account.reset(); }, false, 0, 0},
        {"Java check running", [](LaunchFacts& f) { f.java_status = JavaStatus::Checking; }, false, 0, 0},
    };
    for (const Case& c : cases) {
        for (const bool by_flag : {false, true}) {
            SCOPED_TRACE(std::string(c.name) + (by_flag ? ", by the launch flag" : ", clicked"));
            LaunchFacts facts = facts_;
            // Set before the case's own edit, so that "instance unknown" can still remove the
            // status.
            facts.instance_status = version::InstanceStatus::Outdated;
            c.facts(facts);
            LaunchState state(context_, by_flag);
            RecordingActions actions;
            state.press_download_and_launch(!by_flag, facts, actions);
            EXPECT_EQ(state.launch_after_download(), c.pressed);
            // A blocked press must leave the launch flag set so that it can fire in a later frame.
            // For example, "busy" started by the flag still has it afterwards, while "nothing
            // there" has used it up.
            EXPECT_EQ(state.launch_on_start(), by_flag && !c.pressed);
            EXPECT_EQ(actions.syncs, c.syncs);
            EXPECT_EQ(actions.java_downloads, c.java_downloads);
            // Neither clicked nor flagged: never pressed.
            LaunchState idle(context_, false);
            idle.press_download_and_launch(false, facts, actions);
            EXPECT_FALSE(idle.launch_after_download());
        }
    }
}

TEST_F(LaunchStateTest, CancelLaunchCancelsBothAndNothingLaunches) {
    game_runs("exit 0");
    LaunchState state(context_, false);
    facts_.java_status = JavaStatus::NotInstalled;
    state.press_download_and_launch(true, facts_, actions_);
    state.cancel_launch(actions_);
    EXPECT_FALSE(state.launch_after_download());
    EXPECT_EQ(actions_.sync_cancels, 1);
    EXPECT_EQ(actions_.java_cancels, 1);

    // Pretends that Java arrived in spite of the cancel. The facts now allow a launch, so the
    // cleared flag is the one thing that holds it back, and the working script would record a
    // start if it did not.
    facts_.java_status = JavaStatus::Installed;
    state.press_launch(false, facts_, dirs_.config, runtime_);
    EXPECT_EQ(state.status(), LaunchStatus{LaunchStatus::Idle{}});
    EXPECT_EQ(starts(), 0);
}

// The end of a game as the row shows it, and the window: hidden while the game runs when the
// configuration says so, shown at the end, closed after a clean exit.
TEST_F(LaunchStateTest, HowAGameEnded) {
    struct Case {
        std::string body;
        bool hide;
        bool kill;
        LaunchStatus shown;
        std::vector<tasks::WindowCommand> commands;
    };
    using tasks::SetVisible;
    // The commands are compared in order. Close follows a clean exit only when the launcher was
    // hidden: "exit 0" without hiding just shows the window, and "exit 1" with hiding shows it and
    // leaves it open. A killed game is shown as "-1", distinct from a real exit code of 255.
    const Case cases[] = {
        {"exit 0", false, false, {LaunchStatus::Idle{}}, {tasks::SetVisible{true}}},
        {"exit 0", true, false, {LaunchStatus::Idle{}}, {tasks::SetVisible{false}, tasks::SetVisible{true}, tasks::Close{}}},
        {"exit 1", true, false, {LaunchStatus::ExitedWithCode{"1"}}, {tasks::SetVisible{false}, tasks::SetVisible{true}}},
        {"exit 255", false, false, {LaunchStatus::ExitedWithCode{"255"}}, {tasks::SetVisible{true}}},
        {"exec sleep 30", false, true, {LaunchStatus::ExitedWithCode{"-1"}}, {tasks::SetVisible{true}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.body + (c.hide ? ", hiding" : ""));
        game_runs(c.body);
        dirs_.config.hide_launcher_after_launch = c.hide;
        LaunchState state(context_, false);
        state.press_launch(true, facts_, dirs_.config, runtime_);
        ASSERT_NE(state.status().get_if<LaunchStatus::GameRunning>(), nullptr);
        if (c.kill) {
            state.kill_game();
            // Still running as far as the row knows, until the watcher reports.
            EXPECT_NE(state.status().get_if<LaunchStatus::GameRunning>(), nullptr);
        }
        collect(state);
        EXPECT_EQ(state.status(), c.shown);
        // Taking the commands also empties the context that the cases share, so each case sees its
        // own commands alone.
        EXPECT_TRUE(context_.take_commands() == c.commands);
    }
}

TEST_F(LaunchStateTest, OpenLogsOpensTheLauncherLogsFolderAndLogsAFailure) {
    LaunchState state(context_, false);
    {
        test_support::FakeOpener opener;
        state.open_logs(dirs_.config);
        ASSERT_TRUE(opener.wait_for_calls(1));
        EXPECT_EQ(opener.calls(), std::vector<std::vector<std::string>>{{(dirs_.launcher_dir() / "logs").string()}});
    }
    // The fake opener's block has ended, and PATH now names one directory that this test does not
    // create, so no program for opening folders can be found there. The log capture starts after
    // this, away from the successful call above.
    test_support::ScopedEnv no_opener("PATH", (dirs_.home / "empty").string());
    shared::logs::LogCapture log;
    state.open_logs(dirs_.config);
    ASSERT_EQ(log.messages(shared::logs::Level::Error).size(), 1U);
    EXPECT_TRUE(log.messages(shared::logs::Level::Error)[0].starts_with("Error opening the logs folder:\n"));
}

// The section over the main window's real states: what it reads of them, and what its buttons
// start and stop in them.
struct LaunchFactsTest : ::testing::Test, test_support::WindowStates {
    // The service, the directories and the GUI context come from the WindowStates base. Bases are
    // constructed before members, so these initialisers may use them.
    ManifestState manifest{service.base_url()};
    MetadataState metadata;
    InstanceSyncState sync{gui};
    auth::AuthStorage accounts;

    // "Survival" published, selected and its record fetched; its account confirmed in this run.
    void SetUp() override {
        // The order is fixed: the manifest lists the published instance, and the metadata fetch
        // needs the fetched manifest. The metadata result is taken by update(), so the wait below
        // has to keep calling it.
        const auto survival = service.publish_instance({test_support::root_document(service)}, "Survival");
        service.publish_manifest({survival});
        (void)fetch_manifest(manifest);
        dirs.config.selected_instance_name = "Survival";
        dirs.config.auth_profiles["Survival"] = {"offline", "Steve"};
        accounts.confirmed_accounts["offline"]["Steve"] = test_support::test_account();
        metadata.set_metadata_task(dirs.config, instances, *runtime, gui);
        ASSERT_TRUE(eventually([&] {
            (void)metadata.update(dirs.config, instances, manifest);
            return !metadata.is_fetching();
        }));
    }

    // The facts are a snapshot, so a test must read them again after it changes a state. The
    // status passed is Authorized, which makes them online.
    LaunchFacts read(const JavaState& java) const {
        return read_launch_facts(dirs.config, instances, manifest, metadata, sync, java, accounts, AuthStatus::Authorized);
    }
};

TEST_F(LaunchFactsTest, AMetadataFetchMakesTheSectionBusyWhileTheRecordStaysCached) {
    const JavaState java(gui);
    LaunchFacts facts = read(java);
    EXPECT_TRUE(facts.metadata);
    EXPECT_EQ(facts.instance_status, version::InstanceStatus::Missing);
    EXPECT_EQ(facts.account, test_support::test_account());
    EXPECT_TRUE(facts.online);
    EXPECT_FALSE(facts.busy);
    // Launch is enabled although the instance's files are missing; being up to date is not a
    // condition for this button.
    EXPECT_TRUE(launch_enabled(facts));

    // Starts a second fetch and does not call update() afterwards, so its result is not collected
    // and the section has to count as busy. The record from the first fetch must remain readable
    // meanwhile.
    metadata.set_metadata_task(dirs.config, instances, *runtime, gui);
    facts = read(java);
    EXPECT_TRUE(facts.busy);
    EXPECT_TRUE(facts.metadata);
    EXPECT_FALSE(launch_enabled(facts));
    EXPECT_TRUE(download_blocked(facts));

    // The record, the status and the account are all looked up by the selected name. "Elsewhere"
    // is in neither the manifest nor the auth profiles, so all three disappear together.
    dirs.config.selected_instance_name = "Elsewhere";
    facts = read(java);
    EXPECT_FALSE(facts.metadata);
    EXPECT_FALSE(facts.instance_status);
    EXPECT_FALSE(facts.account);
}

TEST_F(LaunchFactsTest, DownloadAndLaunchStartsTheSynchronisationAndTheJavaDownloadAndCancelLaunchStopsBoth) {
    // Keeps a Java installed on the test machine from being found through PATH, since the check
    // below must end in NotInstalled.
    test_support::ScopedEnv no_java("PATH", (dirs.home / "empty").string());
    test_support::SilentServer packages;
    JavaState java(gui, {{}, {packages.url(""), "linux", "x64"}});
    const JavaTarget target = JavaTarget::of(*metadata.get_version_metadata(dirs.config));
    ASSERT_TRUE(eventually([&] {
        EXPECT_TRUE(java.take_results(*runtime, target, dirs.config, gui).ok());
        return !java.has_check_task();
    }));
    ASSERT_EQ(java.status(), JavaStatus::NotInstalled);
    // Set only now, because the fetches in SetUp and the Java check should not be slowed. It keeps
    // the synchronisation running long enough to be observed and cancelled.
    service.set_response_delay(std::chrono::seconds(30));  // the synchronisation's downloads wait

    LaunchState launch(gui, false);
    StateLaunchActions actions(*runtime, dirs.config, gui, sync, java);
    launch.press_download_and_launch(true, read(java), actions);
    EXPECT_TRUE(sync.is_syncing());
    EXPECT_TRUE(java.has_download_task());
    const LaunchFacts facts = read(java);
    EXPECT_TRUE(facts.busy);
    EXPECT_TRUE(facts.java_downloading);
    EXPECT_EQ(java_status_line(facts, true).message.to_string(config::Lang::English), "Downloading Java...");

    launch.cancel_launch(actions);
    EXPECT_FALSE(launch.launch_after_download());
    // Cancelling does not end the tasks on the spot. Each state learns of the end when it is
    // polled, so both are polled until neither has a task left.
    ASSERT_TRUE(eventually([&] {
        sync.update(dirs.config, instances, *runtime);
        EXPECT_TRUE(java.take_results(*runtime, target, dirs.config, gui).ok());
        return !sync.is_syncing() && !java.has_download_task();
    }));
    // A cancel is not an error: both states return to where they were before the press, and the
    // instance stays Missing, not marked as installed after a partial download.
    EXPECT_EQ(sync.status(), InstanceSyncStatus::NotSynced);
    EXPECT_EQ(java.status(), JavaStatus::NotInstalled);
    EXPECT_EQ(instances.get_instance("Survival")->status, version::InstanceStatus::Missing);
}

}  // namespace
}  // namespace launcher::app
