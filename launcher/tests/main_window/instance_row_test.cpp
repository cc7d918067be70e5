/*
 * Checks the logic behind the row that picks, configures, opens and deletes instances, mostly by
 * calling its functions on a real app object and reading back the app state and the saved config.
 * Most tests publish instances on a fake service, open the window through the shared fixture and
 * let it settle, because the selection, metadata and synchronisation states depend on that order.
 * The name list and selector text are checked on their own storage and manifest objects, with no
 * window. The last fixture draws real frames and clicks the buttons to show that they reach the
 * same state.
 */
#include "app/instance_row.hpp"

#include <gtest/gtest.h>

#include "app/instance_settings.hpp"
#include "support/fake_game.hpp"
#include "support/fake_opener.hpp"
#include "support/game_installation.hpp"
#include "support/launch_section_app.hpp"
#include "support/main_window_fixture.hpp"

namespace launcher::app {
namespace {

namespace fs = std::filesystem;
using shared::version::VersionInfo;
using test_support::eventually;
using test_support::root_document;
using version::InstanceStatus;

// Everything is derived from the name, so "Keep" gets the id "Keep-id". The url and hash are
// placeholders, which suits tests that need a list entry but not its metadata.
VersionInfo entry(const std::string& name) { return {.id = name + "-id", .url = "http://x/" + name, .sha1 = "0", .name = name}; }

struct InstanceRowTest : ::testing::Test, test_support::MainWindowFixture {
    // Local instances in this order, stored before the window opens.
    void store_local(const std::vector<VersionInfo>& entries) {
        // The app is not open yet, so the write needs a runtime of its own. Callers must store
        // before open() for the window to start with these entries.
        shared::runtime::Runtime runtime("writer");
        auto stored = version::InstanceStorage::load(dirs.config, runtime);
        for (const VersionInfo& local : entries) stored.add_instance(local, dirs.config, runtime);
    }
};

TEST_F(InstanceRowTest, ListsLocalNamesOnceInByteOrderThenTheOperatorsOthersInTheirOrder) {
    struct Case {
        const char* name;
        std::vector<std::string> local;
        std::optional<std::vector<std::string>> remote;
        std::vector<std::string> local_names;
        std::vector<std::string> operator_only;
    };
    // In "both", "A" is added twice but listed once, and uppercase sorts before lowercase by byte
    // value, giving A, a, b. The operator's "a" is dropped because a local instance has that name.
    // The rest stay as x, Б, y, although byte order would put Б last.
    const Case cases[] = {
        {"nothing", {}, std::nullopt, {}, {}},
        {"an empty list fetched", {}, std::vector<std::string>{}, {}, {}},
        {"both", {"b", "A", "a", "A"}, std::vector<std::string>{"x", "a", "Б", "y"}, {"A", "a", "b"}, {"x", "Б", "y"}},
        {"the operator's only", {}, std::vector<std::string>{"z", "y"}, {}, {"z", "y"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        shared::runtime::Runtime runtime("row");
        // Each case starts from empty storage; otherwise the names added by the case before would
        // be loaded again.
        fs::remove_all(dirs.launcher_dir());
        auto instances = version::InstanceStorage::load(dirs.config, runtime);
        for (const std::string& name : c.local) instances.add_instance(entry(name), dirs.config, runtime);
        // Without a value the remote list is never set, which is a different state from a fetched
        // list that is empty. Both must give empty names.
        if (c.remote) {
            std::vector<VersionInfo> remote;
            for (const std::string& name : *c.remote) remote.push_back(entry(name));
            instances.set_remote_instances(remote);
        }
        const InstanceNames names = instance_names(instances);
        EXPECT_EQ(names.local, c.local_names);
        EXPECT_EQ(names.operator_only, c.operator_only);
        // The taken names are the local ones followed by the operator's others, so "both" expects
        // A, a, b, x, Б, y.
        std::vector<std::string> taken = c.local_names;
        taken.insert(taken.end(), c.operator_only.begin(), c.operator_only.end());
        EXPECT_EQ(names.taken, taken);
    }
}

TEST_F(InstanceRowTest, TheSelectorShowsTheSelectionWithTheListsStateInEachThemesColour) {
    service.publish_manifest({});
    test_support::FakeLauncherService failing;  // every path answers 404
    struct Case {
        const char* name;
        std::optional<std::string> selected;
        std::optional<std::string> base;  // the list's service; none: not fetched yet
        std::string text;
        std::string status;
        std::optional<LabelColour> dark;
        std::optional<LabelColour> light;
    };
    // With nothing selected the prompt has a colour of its own and no status, even though the list
    // was fetched. A fetched list adds neither colour nor status to the name, while the other
    // states change both.
    const Case cases[] = {
        {"nothing selected", std::nullopt, service.base_url(), "Select instance:", "", LabelColour{255, 255, 224}, LabelColour{128, 128, 0}},
        {"fetching", "Alpha", std::nullopt, "Alpha", " (Fetching...)", LabelColour{173, 216, 230}, LabelColour{0, 128, 128}},
        {"fetched", "Alpha", service.base_url(), "Alpha", "", std::nullopt, std::nullopt},
        {"offline", "Alpha", test_support::offline_url(""), "Alpha", " (Offline)", LabelColour{255, 255, 0}, LabelColour{128, 128, 0}},
        {"error", "Alpha", failing.base_url(), "Alpha", " (Error fetching)", LabelColour{255, 0, 0}, LabelColour{128, 0, 0}},
    };
    shared::runtime::Runtime runtime("selector");
    auto instances = version::InstanceStorage::load(dirs.config, runtime);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ManifestState manifest(c.base.value_or(""));
        if (c.base) {
            // The fetch runs in the background and its result is taken by update(), so the loop
            // has to keep calling it until the fetch ends. The "fetching" case sets no task and so
            // stays in the state before any result.
            manifest.set_fetch_task(runtime, gui);
            ASSERT_TRUE(eventually([&] {
                (void)manifest.update(dirs.config, instances);
                return !manifest.is_fetching();
            }));
        }
        config::Config config = dirs.config;
        config.selected_instance_name = c.selected;
        // The last argument chooses the theme: true expects the dark colour, false the light one.
        // Text and status must be the same in both.
        EXPECT_EQ(instance_selector_text(config, manifest, true), (SelectorText{c.text, c.dark, c.status}));
        EXPECT_EQ(instance_selector_text(config, manifest, false), (SelectorText{c.text, c.light, c.status}));
    }
    // The messages follow the language; the name never changes.
    config::Config russian = dirs.config;
    russian.lang = config::Lang::Russian;
    russian.selected_instance_name = "Alpha";
    EXPECT_EQ(instance_selector_text(russian, ManifestState(""), true), (SelectorText{"Alpha", LabelColour{173, 216, 230}, " (Загрузка...)"}));
}

TEST_F(InstanceRowTest, DeletingClearsTheSelectionWhicheverInstanceIsDeleted) {
    struct Case {
        const char* name;
        std::string deleted;
    };
    // Keep is selected in both runs. Deleting Drop shows that the selection is cleared even when
    // the selected instance survives.
    for (const Case& c : {Case{"the selected one", "Keep"}, Case{"another one", "Drop"}}) {
        SCOPED_TRACE(c.name);
        fs::remove_all(dirs.launcher_dir());
        publish({});
        const VersionInfo keep = service.publish_instance({root_document(service, "keep-1.0")}, "Keep");
        const VersionInfo drop = service.publish_instance({root_document(service, "drop-1.0")}, "Drop");
        // Both are stored locally while the published list is empty, so a deleted name cannot come
        // back as one of the operator's.
        store_local({keep, drop});
        for (const char* name : {"Keep", "Drop"}) {
            dirs.config.auth_profiles[name] = {.auth_backend_id = "offline", .username = name};
        }
        dirs.config.selected_instance_name = "Keep";
        open();
        ASSERT_TRUE(settle());
        // Metadata must be loaded first, or the NotLoaded check after the deletion would pass
        // without any reset.
        ASSERT_NE(selected_metadata(), nullptr);
        for (const char* name : {"Keep", "Drop"}) {
            app->config.java_paths[name] = "/opt/java";
            app->config.xmx[name] = "2048M";
        }

        // The window's state is filled in directly, as if the user had picked the instance and
        // ticked the confirmation.
        app->delete_window = {.open = true, .instance_name = c.deleted, .confirmed = true};
        press_delete(*app);

        EXPECT_EQ(app->delete_window.open, false);
        EXPECT_EQ(app->delete_window.instance_name, "");
        EXPECT_EQ(app->delete_window.confirmed, false);
        EXPECT_FALSE(app->config.selected_instance_name);
        const config::Config saved = saved_config();
        EXPECT_FALSE(saved.selected_instance_name);
        EXPECT_FALSE(saved.auth_profiles.contains(c.deleted));
        // Only the deleted instance's account entry goes; the other one is kept.
        EXPECT_EQ(saved.auth_profiles.size(), 1U);
        // Java paths and memory settings outlive the deletion: both entries remain, including the
        // deleted instance's.
        EXPECT_EQ(app->config.java_paths.size(), 2U);
        EXPECT_EQ(app->config.xmx.size(), 2U);
        EXPECT_FALSE(app->instance_storage.get_instance(c.deleted));
        EXPECT_EQ(app->instance_storage.instances().size(), 1U);
        EXPECT_EQ(app->metadata_state.status(), MetadataStatus::NotLoaded);
        EXPECT_EQ(app->instance_sync_state.status(), InstanceSyncStatus::NotSynced);
        // Nothing is selected, so nothing is fetched.
        EXPECT_FALSE(app->metadata_state.is_fetching());
        // The app is destroyed before the next run wipes the launcher directory and opens a new
        // one.
        app.reset();
    }
}

TEST_F(InstanceRowTest, TheDeleteButtonNeedsAnInstanceAndTheConfirmation) {
    publish({{"Alpha", root_document(service)}});
    open();
    ASSERT_TRUE(settle());
    // Each window lacks exactly one condition: the first has no instance name, the second no
    // confirmation.
    for (const DeleteInstanceWindow& window : {DeleteInstanceWindow{true, "", true}, DeleteInstanceWindow{true, "Alpha", false}}) {
        app->delete_window = window;
        EXPECT_FALSE(app->delete_window.can_delete());
        // Pressing anyway must do nothing: the window stays open and the selection stays, whereas
        // a real deletion resets both.
        press_delete(*app);
        EXPECT_EQ(app->config.selected_instance_name, "Alpha");
        EXPECT_TRUE(app->delete_window.open);
    }
}

// "Download and launch" pressed before the selected instance's metadata arrived: nothing runs yet,
// but the launch is armed for it, so the delete window does not offer it (nor deletes it when
// picked before) until another instance is picked, which ends the launch.
TEST_F(InstanceRowTest, AnInstanceWhoseLaunchIsArmedIsNotOfferedForDeletionUntilTheSelectionChanges) {
    publish({});
    store_local({entry("Keep"), entry("Drop")});
    dirs.config.selected_instance_name = "Keep";
    open();
    // Taken once and reused below, since the stored instances do not change in this test.
    // Differences in the deletable list therefore come from the launch state alone.
    const InstanceNames names = instance_names(app->instance_storage);
    ASSERT_EQ(deletable_instances(*app, names), (std::vector<std::string>{"Drop", "Keep"}));

    test_support::RecordingLaunchActions actions;
    // The instance is outdated and Java is not installed, so the launch has to wait for downloads
    // and is only armed.
    app->launch_state.press_download_and_launch(
        true, {.instance_status = InstanceStatus::Outdated, .account = test_support::test_account(), .java_status = JavaStatus::NotInstalled},
        actions);
    ASSERT_TRUE(app->launch_state.launch_after_download());
    EXPECT_EQ(deletable_instances(*app, names), std::vector<std::string>{"Drop"});
    // Stands for a choice made and confirmed before the launch was armed. Leaving Keep out of the
    // list is not enough here, so the button and the press itself must refuse too.
    app->delete_window = {.open = true, .instance_name = "Keep", .confirmed = true};
    EXPECT_FALSE(delete_enabled(*app));
    press_delete(*app);
    EXPECT_TRUE(app->instance_storage.get_instance("Keep").has_value());

    select_instance(*app, "Drop");
    EXPECT_FALSE(app->launch_state.launch_after_download());
    EXPECT_EQ(deletable_instances(*app, names), (std::vector<std::string>{"Drop", "Keep"}));
    // The refused press left the window's choice in place, so Keep can be deleted again without
    // being picked a second time.
    EXPECT_TRUE(delete_enabled(*app));
}

TEST_F(InstanceRowTest, PickingAnotherInstanceSavesCancelsTheSynchronisationAndFetchesItsMetadata) {
    test_support::FakeGame game(service, "first-1.0");
    publish({{"First", game.document}, {"Second", root_document(service, "second-1.0")}});
    dirs.config.selected_instance_name = "First";
    // Saving first makes sure the config file exists, so its absence after the removal below means
    // that picking the same instance wrote nothing.
    ASSERT_TRUE(dirs.config.save().ok());
    open(game.setup());
    ASSERT_TRUE(settle());

    // The same instance: nothing changes, nothing is written.
    fs::remove(dirs.home / "share/sorvel_launcher/config.json");
    select_instance(*app, "First");
    EXPECT_FALSE(fs::exists(dirs.home / "share/sorvel_launcher/config.json"));
    EXPECT_FALSE(app->metadata_state.is_fetching());

    // Holding this download keeps the synchronisation running for as long as the test needs.
    // Waiting for the request to arrive proves that the work is under way before the selection
    // changes; otherwise the cancellation might have nothing to stop.
    service.hold_next_request(std::string(test_support::FakeGame::kAgentPath));
    app->instance_sync_state.schedule_sync(*app->runtime, selected_metadata(), false, app->config, gui);
    ASSERT_TRUE(eventually([&] { return service.requests(test_support::FakeGame::kAgentPath) == 1; }));
    select_instance(*app, "Second");
    EXPECT_EQ(saved_config().selected_instance_name, "Second");
    EXPECT_TRUE(app->metadata_state.is_fetching());
    // Cancelled at once; the next frame takes the result.
    EXPECT_TRUE(app->instance_sync_state.sync_finished());
    // The held request is let go only after the cancellation has been checked, so the
    // synchronisation cannot have ended by completing normally.
    service.release_held_requests();
    ASSERT_TRUE(frames_until([&] { return !app->instance_sync_state.is_syncing() && selected_metadata() != nullptr; }));
    // The cancelled synchronisation must not mark First as installed.
    EXPECT_EQ(app->instance_storage.get_instance("First")->status, InstanceStatus::Missing);
}

TEST_F(InstanceRowTest, InstanceSettingsOpenOnlyWithMetadataAndReadTheSettingsOfTheInstance) {
    // The slider maps 512 MiB to 0 and the machine's memory to 1, so a setting of m MiB sits at (m
    // - 512) / kSpan.
    constexpr double kSpan = test_support::kMachineMebibytes - 512;
    struct Case {
        const char* name;
        std::optional<std::string> xmx;
        double position;
        std::string shown;
    };
    // The position keeps the exact value while the text is rounded to a step of 512: 3000M sits at
    // 2488 / kSpan but shows 3072M, which is six steps. A missing setting and the unread "6G" both
    // fall back to 4096M.
    const Case cases[] = {
        {"no setting", std::nullopt, (4096 - 512) / kSpan, "4096M"},
        {"6144M", "6144M", (6144 - 512) / kSpan, "6144M"},
        {"not a multiple of 512", "3000M", (3000 - 512) / kSpan, "3072M"},
        {"a plus and two Ms", "+2048MM", (2048 - 512) / kSpan, "2048M"},
        {"gibibytes are not read here", "6G", (4096 - 512) / kSpan, "4096M"},
        {"beyond the machine, not clamped", "65536M", (65536 - 512) / kSpan, "65536M"},
    };
    publish({{"Alpha", root_document(service)}});
    open();
    // The metadata has not arrived yet, so the settings cannot be opened.
    EXPECT_FALSE(instance_settings_enabled(*app));
    ASSERT_TRUE(settle());
    app->config.java_paths["Alpha"] = "/opt/java/bin/java";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.xmx) {
            app->config.xmx["Alpha"] = *c.xmx;
        } else {
            // Removes any earlier value, so that this case really has no setting.
            app->config.xmx.erase("Alpha");
        }
        // The button is disabled while the settings are open, so they must be closed before each
        // case can open them again.
        app->settings_state.instance_settings_open = false;
        ASSERT_TRUE(instance_settings_enabled(*app));
        open_instance_settings(*app);
        EXPECT_TRUE(app->settings_state.instance_settings_open);
        EXPECT_FALSE(instance_settings_enabled(*app));
        EXPECT_NEAR(app->settings_state.memory_slider, c.position, 1e-6);
        EXPECT_EQ(memory_slider_text(*app), c.shown);
        EXPECT_EQ(app->settings_state.java_path_text, "/opt/java/bin/java");
    }
    // With no path stored, reopening must clear the text left by the earlier cases, not keep
    // showing it.
    app->config.java_paths.clear();
    app->settings_state.instance_settings_open = false;
    open_instance_settings(*app);
    EXPECT_FALSE(app->settings_state.java_path_text);
}

TEST_F(InstanceRowTest, TheFolderButtonOpensTheSelectedInstancesFolder) {
    test_support::ScopedEnv system_path("PATH", "/usr/bin:/bin");  // for the opener's own tools
    test_support::FakeOpener opener;
    open();
    open_instance_folder(*app);  // nothing selected: nothing opened
    app->config.selected_instance_name = "Alpha";
    open_instance_folder(*app);
    // The opener runs as a separate process, so its call has to be waited for.
    ASSERT_TRUE(opener.wait_for_calls(1));
    const fs::path folder = dirs.launcher_dir() / "instances/Alpha";
    // Exactly one call with one argument also proves that the earlier press, with nothing
    // selected, opened nothing.
    EXPECT_EQ(opener.calls(), (std::vector<std::vector<std::string>>{{folder.string()}}));
    // The test never creates this folder, so opening it has to.
    EXPECT_TRUE(fs::is_directory(folder));
}

// The row drawn through the toolkit in the central area, with real clicks.
struct DrawnInstanceRowTest : ::testing::Test, test_support::DrawnMainWindow {
    // Draws a frame first so that the button's position is current, then looks the label up in the
    // central area only. The click draws further frames itself, because the toolkit sees a press
    // and a release across frames. A failed lookup ends only this helper, not the calling test.
    void click_row_button(const char* label) {
        drawn_frame();
        const auto button = imgui.items().find(label, "central");
        ASSERT_TRUE(button);
        test_support::click([this] { drawn_frame(); }, button->centre());
    }
};

TEST_F(DrawnInstanceRowTest, PlusAndMinusOpenTheNewInstanceAndTheDeleteWindows) {
    publish({{"Alpha", root_document(service)}});
    open();
    ASSERT_TRUE(settle());
    drawn_frame();
    // Neither window may be drawn before its button is clicked, or the later checks would prove
    // nothing.
    EXPECT_EQ(test_support::drawn_window("New instance###new_instance"), nullptr);
    EXPECT_EQ(test_support::drawn_window("Delete instance###delete_instance"), nullptr);

    // The toolkit shows only the part of a label before "##", but the whole label identifies the
    // button, so the lookup needs it in full.
    click_row_button("+##new_instance");
    EXPECT_TRUE(app->new_instance_state.window_open());
    EXPECT_NE(test_support::drawn_window("New instance###new_instance"), nullptr);
    // The new instance window is still open at this point, and the minus button must work beside
    // it.
    click_row_button("-##delete_instance");
    EXPECT_TRUE(app->delete_window.open);
    EXPECT_NE(test_support::drawn_window("Delete instance###delete_instance"), nullptr);
}

}  // namespace
}  // namespace launcher::app
