/*
 * Drives the synchronisation state behind the main window's bottom bar and sync window, with a
 * fake service as the server. A test publishes instances, selects one so that its metadata is
 * fetched and the verdict applied, starts a run, and calls update until the result has been taken.
 * Only then do the status, the label and the stored instance show the outcome. Requests can be
 * held at the service, which lets a test act while a run is certain to be under way. The label's
 * texts and colours are checked separately, from a table and without any window state.
 */
#include "app/instance_sync_state.hpp"

#include <gtest/gtest.h>

#include "logs/logs.hpp"
#include "support/fake_game.hpp"
#include "support/window_states.hpp"

namespace launcher::app {
namespace {

namespace fs = std::filesystem;
using lang::LangMessage;
using nlohmann::json;
using shared::logs::Level;
using shared::logs::LogCapture;
using shared::version::VersionInfo;
using test_support::eventually;
using test_support::FakeGame;

// Errors that other components log during a run are left out, so a test can demand that the
// synchronisation state itself stayed silent.
std::vector<std::string> own_errors(const LogCapture& capture) {
    std::vector<std::string> errors;
    for (const auto& record : capture.records()) {
        if (record.target == "launcher::app::instance_sync_state" && record.level == Level::Error) errors.push_back(record.message);
    }
    return errors;
}

// The main window's states around one InstanceSyncState, with the fake launcher service publishing
// instances of one game version.
struct InstanceSyncStateTest : ::testing::Test, test_support::WindowStates {
    // Members are built in the order of declaration, after the base classes: the inherited service
    // comes first, then the game that uses it, and the state last, because it takes the game's
    // setup.
    FakeGame game{service};
    ManifestState manifest{service.base_url()};
    MetadataState metadata;
    InstanceSyncState state{gui, game.setup()};

    // Publishes the instances, each with its own document, and takes the manifest.
    void publish(const std::vector<std::pair<std::string, json>>& instances_by_name) {
        std::vector<VersionInfo> entries;
        // Publishing an instance yields the entry that describes it, so the manifest can only be
        // put together after all of them.
        for (const auto& [name, document] : instances_by_name) entries.push_back(service.publish_instance({document}, name));
        service.publish_manifest(entries);
        (void)fetch_manifest(manifest);
    }
    // Selects the instance and takes its metadata result, as the main window does.
    void select(const std::string& name) {
        // The calls below are given no name, only the configuration, so the selection must be set
        // before them.
        dirs.config.selected_instance_name = name;
        metadata.set_metadata_task(dirs.config, instances, *runtime, gui);
        MetadataUpdate update;
        ASSERT_TRUE(eventually([&] {
            // Overwritten on every poll. What remains is the update from the poll that saw the
            // fetch end, and that one carries the verdict.
            update = metadata.update(dirs.config, instances, manifest);
            return !metadata.is_fetching();
        }));
        state.apply_metadata_verdict(update.synced);
    }
    // The metadata of the currently selected instance, so it is only of use after select.
    SharedMetadata record() const { return metadata.get_version_metadata(dirs.config); }
    // A run counts as syncing until update has taken its result. Waiting for is_syncing alone
    // would therefore never end.
    void take_sync_result() {
        ASSERT_TRUE(eventually([&] {
            state.update(dirs.config, instances, *runtime);
            return !state.is_syncing();
        }));
    }
    // The theme is fixed here because only the text is used, and that is the same in both.
    std::string label() const { return state.status_label(metadata, true).message.to_string(config::Lang::English); }
};

TEST_F(InstanceSyncStateTest, ASuccessfulSyncMarksTheInstanceAndTheBottomBarThenOpensTheWindow) {
    publish({{"Test", game.document}});
    select("Test");
    EXPECT_EQ(state.status(), InstanceSyncStatus::NotSynced);
    EXPECT_EQ(label(), "Instance not synced");
    ASSERT_TRUE(state.sync_button_enabled(metadata, dirs.config));

    // Kept for comparison: a new run gets a bar of its own instead of resetting the previous one.
    const auto first_bar = state.progress_bar();
    const int repaints_before = repaints;
    state.press_sync_button(*runtime, metadata, dirs.config, gui);
    EXPECT_TRUE(state.is_syncing());
    // An instance that is not synchronised starts at once, without the window in between.
    EXPECT_FALSE(state.sync_window_open());
    EXPECT_NE(state.progress_bar(), first_bar);
    EXPECT_FALSE(state.sync_button_enabled(metadata, dirs.config));
    take_sync_result();
    EXPECT_EQ(state.status(), InstanceSyncStatus::Synced);
    EXPECT_EQ(label(), "Instance up-to-date");
    // Taking the result also marks the instance in the stored list, which outlives this state
    // object.
    EXPECT_EQ(instances.get_instance("Test")->status, version::InstanceStatus::UpToDate);
    // The bar keeps the message of the last stage after the run has ended.
    EXPECT_EQ(state.progress_bar()->state().message, LangMessage(LangMessage::DownloadingFiles));
    EXPECT_GT(repaints, repaints_before);

    // Synchronised: the bottom bar's button opens the window, where a forced run starts.
    state.press_sync_button(*runtime, metadata, dirs.config, gui);
    EXPECT_TRUE(state.sync_window_open());
    EXPECT_FALSE(state.is_syncing());
    // The button is disabled while its window is open, just as it is during a run.
    EXPECT_FALSE(state.sync_button_enabled(metadata, dirs.config));
    state.set_force_overwrite(true);
    state.press_window_sync_button(*runtime, record(), dirs.config, gui);
    // Starting from the window closes it, and the run then goes on as one from the bottom bar
    // does.
    EXPECT_FALSE(state.sync_window_open());
    take_sync_result();
    EXPECT_EQ(state.status(), InstanceSyncStatus::Synced);

    // The choice stays while the program runs; a new state (a restart) starts without it.
    state.press_sync_button(*runtime, metadata, dirs.config, gui);
    state.close_sync_window();
    state.press_sync_button(*runtime, metadata, dirs.config, gui);
    EXPECT_TRUE(state.force_overwrite());
    EXPECT_FALSE(InstanceSyncState(gui).force_overwrite());

    // A metadata verdict can undo "synchronised"; the next synchronisation brings it back.
    state.apply_metadata_verdict(std::nullopt);
    // No verdict leaves the status alone. Only an explicit false takes "synchronised" back.
    EXPECT_EQ(state.status(), InstanceSyncStatus::Synced);
    state.apply_metadata_verdict(false);
    EXPECT_EQ(state.status(), InstanceSyncStatus::NotSynced);
    state.schedule_sync(*runtime, record(), false, dirs.config, gui);
    take_sync_result();
    EXPECT_EQ(state.status(), InstanceSyncStatus::Synced);
}

TEST_F(InstanceSyncStateTest, ACancelledSyncKeepsItsWindowUntilTheResultIsTaken) {
    publish({{"Test", game.document}});
    select("Test");
    state.schedule_sync(*runtime, record(), false, dirs.config, gui);
    take_sync_result();
    ASSERT_EQ(state.status(), InstanceSyncStatus::Synced);

    // Without this jar the next run has to request it again. That is the second request for the
    // path, the first having been made by the run above.
    fs::remove(dirs.launcher_dir() / FakeGame::kAgentJar);
    // Keeps the run from finishing before it is cancelled.
    service.hold_next_request(std::string(FakeGame::kAgentPath));
    state.schedule_sync(*runtime, record(), false, dirs.config, gui);
    ASSERT_TRUE(eventually([&] { return service.requests(FakeGame::kAgentPath) == 2; }));
    state.cancel();
    EXPECT_TRUE(state.is_syncing());  // the progress window stays up
    // One update is enough, although the request is still held: a cancelled run does not wait for
    // the server's answer.
    state.update(dirs.config, instances, *runtime);
    EXPECT_FALSE(state.is_syncing());
    EXPECT_EQ(state.status(), InstanceSyncStatus::NotSynced);
    EXPECT_EQ(label(), "Instance not synced");
    service.release_held_requests();
}

TEST_F(InstanceSyncStateTest, StartingAgainCancelsTheRunningSync) {
    publish({{"Test", game.document}});
    select("Test");
    // Only the first run's request is held. Waiting for it below makes sure that the first run is
    // really active when the second one starts.
    service.hold_next_request(std::string(FakeGame::kAgentPath));
    state.schedule_sync(*runtime, record(), false, dirs.config, gui);
    const auto first_bar = state.progress_bar();
    ASSERT_TRUE(eventually([&] { return service.requests(FakeGame::kAgentPath) == 1; }));
    state.schedule_sync(*runtime, record(), false, dirs.config, gui);
    service.release_held_requests();
    EXPECT_NE(state.progress_bar(), first_bar);
    // The first one's cancellation is never taken: the second one's success is.
    take_sync_result();
    EXPECT_EQ(state.status(), InstanceSyncStatus::Synced);
}

TEST_F(InstanceSyncStateTest, AFailureIsLoggedUnlessTheServerWasUnreachable) {
    json unreachable = game.document;
    unreachable["id"] = "unreachable-1.0";
    // Points one library's repository at an address that does not answer, while the rest of the
    // document still leads to the fake service.
    unreachable["libraries"][1]["url"] = test_support::offline_url("/maven/");
    json broken = game.document;
    broken["id"] = "broken-1.0";
    // The service is reachable here and the document itself is at fault, so this must be reported
    // as an error and not as a missing connection.
    broken.erase("assetIndex");
    publish({{"Unreachable", unreachable}, {"Broken", broken}});
    // A jar on disk without a digest makes the first request, to the unreachable repository.
    fs::create_directories((dirs.launcher_dir() / FakeGame::kMavenJar).parent_path());
    test_support::write_all(dirs.launcher_dir() / FakeGame::kMavenJar, "jar");

    struct Case {
        const char* name;
        InstanceSyncStatus status;
        const char* label;
        // The exact messages expected from the synchronisation state. An empty list demands that
        // it logged no error.
        std::vector<std::string> errors;
    };
    const std::vector<Case> cases{
        {"Unreachable", InstanceSyncStatus::NoConnection, "No connection to instance sync server", {}},
        {"Broken", InstanceSyncStatus::SyncError, "Error syncing instance", {"Error syncing instance:\nMissing asset index"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        select(c.name);
        // Begins after the selection, so that nothing logged while fetching metadata is counted.
        LogCapture capture;
        state.press_sync_button(*runtime, metadata, dirs.config, gui);
        take_sync_result();
        EXPECT_EQ(state.status(), c.status);
        EXPECT_EQ(label(), c.label);
        EXPECT_EQ(own_errors(capture), c.errors);
        // A failed run must not mark the instance, or the next start would take incomplete files
        // for a finished download.
        EXPECT_EQ(instances.get_instance(c.name)->status, version::InstanceStatus::Missing);
    }
}

// A result belongs to the instance its run was started for, while the status and the label belong
// to the one selected now. Mixing them up would show "Second" as synchronised without any of its
// files having been checked.
TEST_F(InstanceSyncStateTest, AResultIsAppliedToTheInstanceItWasFor) {
    publish({{"First", game.document}, {"Second", game.document}});
    select("First");
    service.hold_next_request(std::string(FakeGame::kAgentPath));
    state.schedule_sync(*runtime, record(), false, dirs.config, gui);
    ASSERT_TRUE(eventually([&] { return service.requests(FakeGame::kAgentPath) == 1; }));
    // Changes the selection while the run for "First" is stopped at the held request. The run is
    // not cancelled by this.
    select("Second");
    service.release_held_requests();
    take_sync_result();
    EXPECT_EQ(instances.get_instance("First")->status, version::InstanceStatus::UpToDate);
    EXPECT_EQ(instances.get_instance("Second")->status, version::InstanceStatus::Missing);
    EXPECT_EQ(state.status(), InstanceSyncStatus::NotSynced);
    EXPECT_EQ(label(), "Instance not synced");
}

TEST(SyncStatusLabel, EachStateHasItsTextAndItsColourInBothThemes) {
    struct Case {
        MetadataStatus metadata;
        bool fetching;
        InstanceSyncStatus sync;
        const char* text;
        LabelColour light;
        LabelColour dark;
    };
    const LabelColour green{64, 254, 0, 128};  // as stored: premultiplied by its alpha
    // The metadata status is looked at first, and the synchronisation shows only with Loaded:
    // LocalOffline with Synced reads "Local metadata (offline)". With Loaded, a fetch in progress
    // does not hide the synchronisation's text, as the SyncError row shows. With NotLoaded the
    // fetch decides between "Getting metadata..." and "No metadata".
    const std::vector<Case> cases{
        {MetadataStatus::Loaded, false, InstanceSyncStatus::Synced, "Instance up-to-date", green, green},
        {MetadataStatus::Loaded, true, InstanceSyncStatus::SyncError, "Error syncing instance", {128, 0, 0}, {255, 0, 0}},
        {MetadataStatus::Loaded, false, InstanceSyncStatus::NoConnection, "No connection to instance sync server", {128, 128, 0}, {255, 255, 0}},
        {MetadataStatus::Loaded, false, InstanceSyncStatus::NotSynced, "Instance not synced", {128, 128, 0}, {255, 255, 224}},
        {MetadataStatus::LocalAfterFetchError, false, InstanceSyncStatus::Synced, "Local metadata (fetch error)", {0, 0, 128}, {0, 0, 255}},
        {MetadataStatus::LocalOffline, false, InstanceSyncStatus::Synced, "Local metadata (offline)", {128, 128, 0}, {255, 255, 0}},
        {MetadataStatus::Failed, false, InstanceSyncStatus::NotSynced, "Error getting metadata", {128, 0, 0}, {255, 0, 0}},
        {MetadataStatus::NotLoaded, true, InstanceSyncStatus::Synced, "Getting metadata...", {0, 128, 128}, {173, 216, 230}},
        {MetadataStatus::NotLoaded, false, InstanceSyncStatus::SyncError, "No metadata", {0, 128, 128}, {173, 216, 230}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        const StatusLabel light = sync_status_label(c.metadata, c.fetching, c.sync, false);
        const StatusLabel dark = sync_status_label(c.metadata, c.fetching, c.sync, true);
        EXPECT_EQ(light.message.to_string(config::Lang::English), c.text);
        // The theme may change the colour but never the message.
        EXPECT_EQ(dark.message, light.message);
        EXPECT_EQ(light.colour, c.light);
        EXPECT_EQ(dark.colour, c.dark);
    }
}

}  // namespace
}  // namespace launcher::app
