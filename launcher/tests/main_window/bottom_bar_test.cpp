/*
 * Drives the actions of the bottom bar without clicking: language and hiding settings, the sync
 * button, refresh and the launcher folder. Each test opens the main window on temporary
 * directories with a fake service, calls the action on the app and reads the resulting state. Work
 * in the background becomes visible as frames run, so the tests either check the state right after
 * a call or run frames until a condition holds.
 */
#include "app/bottom_bar.hpp"

#include <gtest/gtest.h>

#include "app/instance_row.hpp"
#include "support/fake_game.hpp"
#include "support/fake_opener.hpp"
#include "support/main_window_fixture.hpp"

namespace launcher::app {
namespace {

namespace fs = std::filesystem;
using config::Lang;
using test_support::eventually;
using test_support::root_document;

struct BottomBarTest : ::testing::Test, test_support::MainWindowFixture {
    // The tests use this file's presence as a sign that settings were saved, so the path has to
    // match where the config is written.
    fs::path config_file() const { return dirs.home / "share/sorvel_launcher/config.json"; }
};

// The cases run in order on one app, and each begins with the settings the previous one left.
// "Hiding unchanged", for example, depends on hiding having been switched on again just before.
TEST_F(BottomBarTest, SettingsAreSavedOnlyWhenTheyChange) {
    open();
    struct Case {
        const char* name;
        std::function<void()> act;
        bool written;
        std::function<bool(const config::Config&)> holds;
    };
    const Case cases[] = {
        {"the language already set", [&] { choose_language(*app, Lang::English); }, false, [](const auto& c) { return c.lang == Lang::English; }},
        {"another language", [&] { choose_language(*app, Lang::Russian); }, true, [](const auto& c) { return c.lang == Lang::Russian; }},
        {"hiding off", [&] { set_hide_launcher_after_launch(*app, false); }, true, [](const auto& c) { return !c.hide_launcher_after_launch; }},
        {"hiding on again", [&] { set_hide_launcher_after_launch(*app, true); }, true, [](const auto& c) { return c.hide_launcher_after_launch; }},
        {"hiding unchanged", [&] { set_hide_launcher_after_launch(*app, true); }, false, [](const auto& c) { return c.hide_launcher_after_launch; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // With the file removed first, its existence afterwards shows that this very action saved
        // the settings.
        fs::remove(config_file());
        c.act();
        EXPECT_TRUE(c.holds(app->config));
        EXPECT_EQ(fs::exists(config_file()), c.written);
        if (c.written) {
            // The value is checked in memory above and read back from disk here, so a save that
            // wrote the old settings would fail.
            EXPECT_TRUE(c.holds(saved_config()));
        }
    }
}

// Follows the button through the states that disable it: nothing selected, metadata not loaded, a
// sync running, the sync window open, and a cache emptied by refresh.
TEST_F(BottomBarTest, SyncInstanceNeedsMetadataAndNothingRunningAndOpensTheWindowOnASynchronisedInstance) {
    test_support::FakeGame game(service);
    publish({{"Game", game.document}});
    open(game.setup());
    EXPECT_FALSE(sync_button_enabled(*app));  // nothing selected
    ASSERT_TRUE(frames_until([&] { return app->config.selected_instance_name.has_value(); }));
    EXPECT_FALSE(sync_button_enabled(*app));  // no metadata yet
    ASSERT_TRUE(settle());
    ASSERT_TRUE(sync_button_enabled(*app));

    press_sync_button(*app);
    EXPECT_TRUE(app->instance_sync_state.is_syncing());
    EXPECT_FALSE(sync_button_enabled(*app));  // running
    ASSERT_TRUE(frames_until([&] { return !app->instance_sync_state.is_syncing(); }));
    ASSERT_EQ(app->instance_sync_state.status(), InstanceSyncStatus::Synced);

    // The instance is already synchronised, so the same button now opens the window and starts no
    // second sync.
    press_sync_button(*app);
    EXPECT_TRUE(app->instance_sync_state.sync_window_open());
    EXPECT_FALSE(app->instance_sync_state.is_syncing());
    EXPECT_FALSE(sync_button_enabled(*app));  // the window is open

    // After a refresh the cache is empty until the list and the metadata come again.
    app->instance_sync_state.close_sync_window();
    refresh(*app);
    // Checked without running a frame, because the metadata could be loaded again by then.
    EXPECT_FALSE(sync_button_enabled(*app));
}

// Refresh is pressed in the middle of a sync. The list and the metadata have to be fetched anew,
// while the sync goes on and finishes as Synced.
TEST_F(BottomBarTest, RefreshFetchesTheListAgainAndEmptiesTheCacheLeavingRunningWorkAlone) {
    test_support::FakeGame game(service);
    publish({{"Game", game.document}});
    open(game.setup());
    ASSERT_TRUE(settle());
    ASSERT_EQ(app->metadata_state.status(), MetadataStatus::Loaded);

    // Holding the agent download keeps the sync running for as long as the test needs. The hold
    // has to be set before the button is pressed, or the request could be answered first.
    service.hold_next_request(std::string(test_support::FakeGame::kAgentPath));
    press_sync_button(*app);
    // Waiting until the request has arrived makes sure that the sync is really under way when
    // refresh is called.
    ASSERT_TRUE(eventually([&] { return service.requests(test_support::FakeGame::kAgentPath) == 1; }));
    // Opening the window has already fetched the list, so the check at the end compares against
    // this count.
    const std::size_t lists_before = service.requests(test_support::FakeLauncherService::kManifestPath);

    refresh(*app);
    EXPECT_EQ(app->manifest_state.status().kind, ManifestStatus::Fetching);
    EXPECT_TRUE(app->manifest_state.is_fetching());
    EXPECT_EQ(app->metadata_state.status(), MetadataStatus::NotLoaded);
    EXPECT_EQ(selected_metadata(), nullptr);
    EXPECT_FALSE(app->metadata_state.is_fetching());  // it waits for the list
    EXPECT_TRUE(app->instance_sync_state.is_syncing());
    EXPECT_FALSE(app->instance_sync_state.sync_finished());

    service.release_held_requests();
    // Both have to finish: the metadata fetched again after the new list, and the sync that was
    // held.
    ASSERT_TRUE(frames_until([&] { return selected_metadata() != nullptr && !app->instance_sync_state.is_syncing(); }));
    // One refresh causes exactly one further request for the list.
    EXPECT_EQ(service.requests(test_support::FakeLauncherService::kManifestPath), lists_before + 1);
    EXPECT_EQ(app->instance_sync_state.status(), InstanceSyncStatus::Synced);
}

// The config and the stored account are written before the window opens, so the app starts with an
// account it can load. No task is running after opening, which means the one seen afterwards was
// started by refresh.
TEST_F(BottomBarTest, RefreshEvaluatesTheSelectedInstancesAccountAgain) {
    publish({{"Game", root_document(service)}});
    dirs.config.selected_instance_name = "Game";
    dirs.config.auth_profiles["Game"] = {.auth_backend_id = "offline", .username = "Tester"};
    auth::AuthStorage stored;
    // The account is stored under the backend id and the username, the same pair that the
    // instance's profile names.
    stored.stored_accounts["offline"]["Tester"] = {.access_token = "t", .refresh_token = std::nullopt, .user_info = {"uuid", "Tester"}};
    ASSERT_TRUE(dirs.config.get_launcher_dir().ok());
    stored.save(dirs.config);
    open();
    EXPECT_FALSE(app->auth_state.has_task());
    refresh(*app);
    EXPECT_TRUE(app->auth_state.has_task());  // the stored account is validated anew
}

TEST_F(BottomBarTest, TheFolderButtonOpensTheLauncherFolder) {
    test_support::ScopedEnv system_path("PATH", "/usr/bin:/bin");  // for the opener's own tools
    test_support::FakeOpener opener;
    open();
    open_launcher_folder(*app);
    // The opener runs as a separate program, so its call is waited for before the arguments are
    // compared.
    ASSERT_TRUE(opener.wait_for_calls(1));
    // Exactly one call is expected, with the launcher directory as its sole argument.
    EXPECT_EQ(opener.calls(), (std::vector<std::vector<std::string>>{{dirs.launcher_dir().string()}}));
}

}  // namespace
}  // namespace launcher::app
