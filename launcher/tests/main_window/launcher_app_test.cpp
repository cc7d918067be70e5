/*
 * Runs the launcher's main window against fake services and checks what becomes of instances,
 * metadata, Java runtimes and synchronisations as they start, end and overlap. A test publishes
 * documents, prepares the configuration, opens the app and then alternates player actions with
 * frames. Background work finishes on its own, but its result enters the app's state when a frame
 * takes it, so the tests tell "finished" from "taken" and use that gap to arrange overlaps. The
 * outcome is compared both in the running app and in the files, which are loaded separately, since
 * the two may rightly differ: an instance can be outdated in the list while its stored entry still
 * says up to date.
 */
#include "app/launcher_app.hpp"

#include <functional>

#include <gtest/gtest.h>

#include "app/bottom_bar.hpp"
#include "app/instance_row.hpp"
#include "auth/auth_storage.hpp"
#include "logs/logs.hpp"
#include "support/fake_game.hpp"
#include "support/fake_new_instance_services.hpp"
#include "support/form_recorder.hpp"
#include "support/main_window_fixture.hpp"
#include "support/tree_snapshot.hpp"

namespace launcher::app {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;
using shared::version::VersionInfo;
using test_support::eventually;
using test_support::FakeGame;
using test_support::FakeLauncherService;
using test_support::FakeNewInstanceServices;
using test_support::FormInput;
using test_support::read_all;
using test_support::root_document;
using version::InstanceStatus;
using version::LocalInstance;

struct LauncherAppTest : ::testing::Test, test_support::MainWindowFixture {
    // The stored entry of `name` in the instance list of the launcher directory, as the next start
    // would read it.
    std::optional<LocalInstance> stored_instance(const std::string& name) {
        // Loads the list from disk with a runtime of its own, so nothing held in the running app's
        // memory can colour the answer.
        shared::runtime::Runtime runtime("reader");
        const auto stored = version::InstanceStorage::load(dirs.config, runtime);
        for (const auto& instance : stored.instances()) {
            if (instance.version_info.get_name() == name) return instance;
        }
        return std::nullopt;
    }
    // Nothing returned means that no entry is stored, which differs from a stored entry with some
    // status. An instance known just from the service's list has no entry.
    std::optional<InstanceStatus> stored_status(const std::string& name) {
        const auto stored = stored_instance(name);
        return stored ? std::optional(stored->status) : std::nullopt;
    }

    // The synchronisation section's label.
    std::string sync_label() const {
        return app->instance_sync_state.status_label(app->metadata_state, true).message.to_string(config::Lang::English);
    }
    // Frames until the synchronisation's result has been taken.
    bool synchronised() {
        // A synchronisation counts as running until a frame has taken its result, even when its
        // work is done. Tests that need the moment in between wait for sync_finished() instead,
        // without drawing frames.
        return frames_until([&] { return !app->instance_sync_state.is_syncing(); });
    }

    // The window's services with the new-instance window's catalogues served by `catalogues`.
    LauncherServices with_catalogues(const FakeNewInstanceServices& catalogues, version::SyncSetup sync = {}) const {
        LauncherServices with = services(std::move(sync));
        with.new_instance = {catalogues.version_list_url(), catalogues.loaders.endpoints()};
        return with;
    }
    // One frame with the new-instance window drawn as the instance row draws it, with the player's
    // input for the frame; its lines.
    std::vector<std::string> new_instance_form(FormInput input = {}) {
        // The frame comes first so that finished background work is taken before the form is
        // drawn. The last line returned belongs to the create row: its button, or the reason why
        // there is none.
        frame();
        NewInstanceState& window = app->new_instance_state;
        window.poll_metadata_tasks();
        test_support::FormRecorder recorder(std::move(input));
        window.render_window(recorder, config::Lang::English, new_instance_taken_names(*app), app->config);
        return recorder.lines;
    }
    // "+", once the catalogue is there, and game version 1.20.1 with its Fabric list.
    void open_new_instance_window() {
        NewInstanceState& window = app->new_instance_state;
        window.set_window_open(true);
        // This wait draws no frames, so the condition polls the tasks itself; otherwise a finished
        // fetch would never be taken.
        ASSERT_TRUE(eventually([&] {
            window.poll_metadata_tasks();
            return !window.has_all_versions_task();
        }));
        new_instance_form({.picks = {{"game_version", "1.20.1"}}});
        // Picking the game version starts another fetch. Until it ends there is no loader list for
        // the next form to pick from.
        ASSERT_TRUE(eventually([&] {
            window.poll_metadata_tasks();
            return !window.has_per_version_task();
        }));
    }
    // A local instance of game version 1.20.1 with `loader` (its default version), made through
    // the window.
    void create_instance(const std::string& name, const std::string& loader) {
        // The steps build on each other: the name and loader are entered in one form, the button
        // is clicked in the next, and frames then run until the creation's result has been taken.
        // The loader version is left as the window preselects it.
        open_new_instance_window();
        new_instance_form({.name = name, .picks = {{"loader", loader}}});
        // A refused click would show its reason in this last line, so finding the button here
        // tells that the creation was accepted.
        ASSERT_EQ(new_instance_form({.clicks = {"Create instance"}}).back(), "(Create instance)");
        ASSERT_TRUE(frames_until([&] { return !app->new_instance_state.is_creating(); }));
        ASSERT_TRUE(app->instance_storage.get_instance(name).has_value());
    }
    // The delete-instance window's Delete on `name`.
    void delete_local(const std::string& name) {
        // Fills in the window's state as already confirmed, then goes through the same function as
        // the button.
        app->delete_window = {.open = true, .instance_name = name, .confirmed = true};
        press_delete(*app);
    }
};

TEST_F(LauncherAppTest, StartsWithTheStoredFilesReadAndTheInstanceListFetching) {
    struct Case {
        const char* name;
        std::optional<std::string> auth_data;  // none: no file
    };
    // Stored accounts that cannot be used start the window with none; the file is kept aside.
    for (const Case& c : {Case{"no files", std::nullopt}, Case{"an array", "[]"}, Case{"an empty file", ""},
                          Case{"cut short", R"({"offline":{"Tester":)"}}) {
        SCOPED_TRACE(c.name);
        // Gives the row an empty directory, so that the listing further down shows just what this
        // start left behind.
        fs::remove_all(dirs.launcher_dir());
        fs::create_directories(dirs.launcher_dir());
        if (c.auth_data) test_support::write_all(dirs.launcher_dir() / "auth_data.json", *c.auth_data);

        // One service answers all the rows and its count keeps growing, so the row compares with
        // the count before its own start.
        const std::size_t fetched_before = service.requests(test_support::FakeLauncherService::kManifestPath);
        open();
        EXPECT_TRUE(app->auth_state.storage().stored_accounts.empty());
        EXPECT_TRUE(app->instance_storage.instances().empty());
        // An absent list means that the service has not answered yet. It is not the same as an
        // empty list, which would say that the operator has no instances.
        EXPECT_FALSE(app->instance_storage.remote_instances());
        EXPECT_TRUE(app->manifest_state.is_fetching());
        EXPECT_EQ(app->manifest_state.status().kind, ManifestStatus::Fetching);
        EXPECT_EQ(app->metadata_state.status(), MetadataStatus::NotLoaded);
        EXPECT_EQ(app->java_state.status(), JavaStatus::Checking);
        EXPECT_EQ(app->instance_sync_state.status(), InstanceSyncStatus::NotSynced);
        // Java downloads are counted in bytes and shown divided by 1024 * 1024 = 1048576, so
        // 52428800 reads as 50 MB. The synchronisation's bar has no unit.
        const auto java_unit = app->java_state.progress_bar().state().unit;
        ASSERT_TRUE(java_unit);
        EXPECT_EQ(java_unit->name, "MB");
        EXPECT_EQ(java_unit->divisor, 1048576U);
        EXPECT_FALSE(app->instance_sync_state.progress_bar()->state().unit);
        EXPECT_FALSE(app->launch_state.launch_on_start());
        EXPECT_TRUE(std::holds_alternative<LaunchStatus::Idle>(app->launch_state.status().value));

        std::vector<std::string> left;
        for (const auto& entry : fs::directory_iterator(dirs.launcher_dir())) left.push_back(entry.path().filename().string());
        if (!c.auth_data) {
            // The message is evaluated on failure alone, when the list has an entry, so front() is
            // not called on an empty vector.
            EXPECT_TRUE(left.empty()) << left.front();
        } else {
            // Exactly one file: the damaged one was renamed, not copied, and no new empty file
            // took its place. The size is asserted first because the next lines use front().
            ASSERT_EQ(left.size(), 1U);
            EXPECT_TRUE(left.front().starts_with("auth_data.json.damaged-")) << left.front();
            EXPECT_EQ(read_all(dirs.launcher_dir() / left.front()), *c.auth_data);
        }
        // The request is sent in the background and may arrive after open() has returned, so the
        // count is waited for.
        EXPECT_TRUE(eventually([&] { return service.requests(test_support::FakeLauncherService::kManifestPath) == fetched_before + 1; }));
        app.reset();
    }
}

// A selection made for the player is allowed when there is one candidate and no choice to
// override. With Alpha and Beta listed nothing is picked, and a selected local instance stays
// selected even though the service's list doesn't name it.
TEST_F(LauncherAppTest, TheInstanceListSelectsASingleInstanceOnlyWhenNothingIsSelected) {
    struct Case {
        const char* name;
        std::vector<std::string> listed;  // none listed: the service cannot be reached
        std::optional<std::string> selected_before;
        std::optional<std::string> selected_after;
        ManifestStatus::Kind status;
    };
    const Case cases[] = {
        {"one listed, none selected", {"Alpha"}, std::nullopt, "Alpha", ManifestStatus::Fetched},
        {"one listed, a local one selected", {"Alpha"}, "Local", "Local", ManifestStatus::Fetched},
        {"two listed", {"Alpha", "Beta"}, std::nullopt, std::nullopt, ManifestStatus::Fetched},
        {"offline, a local one selected", {}, "Local", "Local", ManifestStatus::Offline},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        dirs.config.selected_instance_name = c.selected_before;
        // Saved as well because the checks below read the file: in a row where the selection
        // doesn't change, the file must already hold it.
        ASSERT_TRUE(dirs.config.save().ok());
        std::vector<std::pair<std::string, json>> listed;
        for (const std::string& name : c.listed) listed.emplace_back(name, root_document(service, name + "-1.0"));
        publish(listed);

        // The selected local instance needs a stored entry before the app loads the list. It is
        // left out of what the service lists.
        if (c.selected_before == "Local") {
            shared::runtime::Runtime runtime("writer");
            auto stored = version::InstanceStorage::load(dirs.config, runtime);
            stored.add_instance(service.publish_instance({root_document(service, "local-1.0")}, "Local"), dirs.config, runtime);
        }
        auto reached = services();
        if (c.listed.empty()) reached.launcher_service_base_url = test_support::offline_url("");
        open_with(reached);
        ASSERT_TRUE(frames_until([&] { return !app->manifest_state.is_fetching(); }));

        EXPECT_EQ(app->config.selected_instance_name, c.selected_after);
        // The automatic selection is written to disk too, so it outlasts this run.
        EXPECT_EQ(saved_config().selected_instance_name, c.selected_after);
        EXPECT_EQ(app->manifest_state.status().kind, c.status);
        EXPECT_EQ(app->instance_storage.remote_instances().has_value(), !c.listed.empty());
        // The frame that took the list started the metadata fetch for the selected instance.
        EXPECT_EQ(app->metadata_state.is_fetching() || selected_metadata() != nullptr, c.selected_after.has_value());
        app.reset();
        fs::remove_all(dirs.launcher_dir());
    }
}

// Without a configured value the recommendation is converted to MiB and capped by the machine: 6G
// gives 6 * 1024 = 6144M, while 64G would be 65536M and becomes 16384M. Without a recommendation
// the value is 4096M, and a configured value wins over both.
TEST_F(LauncherAppTest, FirstMetadataEntersTheMemorySettingWithoutSavingItAndStartsTheJavaCheck) {
    struct Case {
        const char* name;
        // Absent means that no extra metadata is published; an empty object means that it is
        // published but recommends nothing. Both must lead to the same default.
        std::optional<json> extra;
        std::optional<std::string> configured;
        std::string entered;
    };
    const Case cases[] = {
        {"recommended 6G", json{{"recommended_xmx", "6G"}}, std::nullopt, "6144M"},
        {"recommended beyond the machine", json{{"recommended_xmx", "64G"}}, std::nullopt, "16384M"},
        {"no recommendation", json::object(), std::nullopt, "4096M"},
        {"no extra metadata", std::nullopt, std::nullopt, "4096M"},
        {"already set", json{{"recommended_xmx", "6G"}}, "2048M", "2048M"},
    };
    install_java("17");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        dirs.config.selected_instance_name = "Alpha";
        // The configuration object lives through all the rows, so the previous row's value has to
        // be dropped.
        dirs.config.xmx.clear();
        if (c.configured) dirs.config.xmx["Alpha"] = *c.configured;
        ASSERT_TRUE(dirs.config.save().ok());
        publish({{"Alpha", root_document(service)}}, c.extra);

        open();
        ASSERT_TRUE(frames_until([&] { return selected_metadata() != nullptr; }));
        EXPECT_EQ(app->config.xmx.at("Alpha"), c.entered);
        // Read before settle(): the waiting stopped at the first frame with metadata, and the Java
        // check still to finish will save the whole configuration, entered memory setting
        // included.
        const auto saved = saved_config().xmx;
        EXPECT_EQ(saved.contains("Alpha"), c.configured.has_value());
        // The Java check started with the metadata and stores what it finds.
        ASSERT_TRUE(settle());
        EXPECT_EQ(app->java_state.status(), JavaStatus::Installed);
        EXPECT_EQ(saved_config().java_paths.at("Alpha"), (tools / "jvms/17/bin/java").string());
        // The entered setting went with that save.
        EXPECT_EQ(saved_config().xmx.at("Alpha"), c.entered);
        app.reset();
        fs::remove_all(dirs.launcher_dir());
    }
}

// A synchronisation's result belongs to the instance it was started for, not to the one selected
// when a frame takes it. The test finishes First's synchronisation, switches to Second before the
// next frame and checks that First gets the mark.
TEST_F(LauncherAppTest, ASynchronisationThatEndedBeforeAnotherInstanceWasPickedMarksItsOwnInstance) {
    FakeGame first(service, "first-1.0");
    FakeGame second(service, "second-1.0");
    publish({{"First", first.document}, {"Second", second.document}});
    dirs.config.selected_instance_name = "First";
    open(first.setup());
    ASSERT_TRUE(settle());
    ASSERT_NE(selected_metadata(), nullptr);

    app->instance_sync_state.schedule_sync(*app->runtime, selected_metadata(), false, app->config, gui);
    // Waits without drawing a frame, so the result is ready but not yet taken when the selection
    // changes.
    ASSERT_TRUE(eventually([&] { return app->instance_sync_state.sync_finished(); }));
    // The next frame picks the second instance, whose metadata takes a while: the result is taken
    // all the same.
    service.hold_next_request(test_support::FakeLauncherService::version_path("second-1.0"));
    select_instance(*app, "Second");
    // A single frame must be enough to take the result, although Second's metadata request is
    // still held.
    frame();
    EXPECT_FALSE(app->instance_sync_state.is_syncing());
    EXPECT_EQ(app->instance_storage.get_instance("First")->status, InstanceStatus::UpToDate);
    EXPECT_EQ(selected_metadata(), nullptr);

    service.release_held_requests();
    ASSERT_TRUE(settle());
    EXPECT_EQ(app->instance_storage.get_instance("First")->status, InstanceStatus::UpToDate);
    EXPECT_EQ(app->instance_storage.get_instance("Second")->status, InstanceStatus::Missing);
    EXPECT_EQ(stored_status("First"), InstanceStatus::UpToDate);
    // Missing in the app but without a stored entry: Second is known from the service's list and
    // nothing of it has been synchronised.
    EXPECT_EQ(stored_status("Second"), std::nullopt);
    // This status speaks of the selected instance, so First's success must not show up under
    // Second.
    EXPECT_EQ(app->instance_sync_state.status(), InstanceSyncStatus::NotSynced);
}

TEST_F(LauncherAppTest, AJavaDownloadForOneInstanceIsStoredUnderItWhateverIsSelectedWhenItEnds) {
    // Names both the archive offered for download and the directory at its top. The installed path
    // below doesn't contain it, since the runtime ends up directly under java/17.
    constexpr const char* kTop = "zulu17.46.19-ca-jre17.0.9-linux_x64";
    const fs::path archive = tools / "runtime.tar.gz";
    test_support::write_all(archive, test_support::write_archive(test_support::fake_runtime_entries(kTop, "17.0.9")));
    packages.offer("tar.gz", std::string("/zulu/") + kTop + ".tar.gz", archive);
    // The second instance needs a Java no download or search gives.
    publish({{"First", root_document(service, "first-1.0", 17)}, {"Second", root_document(service, "second-1.0", 21)}});
    {
        // Spare is a local instance with no part in the download. Deleting it later leaves nothing
        // selected while First's download runs. The block ends this runtime before the app opens.
        shared::runtime::Runtime writer("writer");
        version::InstanceStorage::load(dirs.config, writer)
            .add_instance({.id = "spare-id", .url = "http://x/spare", .sha1 = "0", .name = "Spare"}, dirs.config, writer);
    }
    dirs.config.selected_instance_name = "First";
    open();
    ASSERT_TRUE(settle());
    ASSERT_EQ(app->java_state.status(), JavaStatus::NotInstalled);

    // The target is taken from First's metadata at this moment, which is what lets the result find
    // its instance after the selection has moved.
    app->java_state.download_java(*app->runtime, JavaTarget::of(*selected_metadata()), app->config);
    select_instance(*app, "Second");
    // Both tasks must end: First's download, and the check that selecting Second brings about.
    ASSERT_TRUE(frames_until([&] { return !app->java_state.has_download_task() && !app->java_state.has_check_task(); }));

    const fs::path installed = dirs.launcher_dir() / "java/17/bin/java";
    // Comparing the whole map also shows that Second was given no entry.
    EXPECT_EQ(app->config.java_paths, (std::map<std::string, std::string>{{"First", installed.string()}}));
    EXPECT_EQ(saved_config().java_paths, app->config.java_paths);
    EXPECT_EQ(app->java_state.status(), JavaStatus::NotInstalled);  // the second instance's own check

    // With nothing selected (another instance deleted), a download still ends: its window closes
    // and the runtime is stored under its instance.
    select_instance(*app, "First");
    ASSERT_TRUE(settle());
    // Clears the first round's runtime and path, so that what is found at the end can come from
    // the second download alone.
    fs::remove_all(dirs.launcher_dir() / "java");
    app->config.java_paths.clear();
    app->java_state.download_java(*app->runtime, JavaTarget::of(*selected_metadata()), app->config);
    delete_instance(*app, "Spare");
    ASSERT_FALSE(app->config.selected_instance_name.has_value());
    ASSERT_TRUE(frames_until([&] { return !app->java_state.has_download_task(); }));
    EXPECT_EQ(saved_config().java_paths, (std::map<std::string, std::string>{{"First", installed.string()}}));
}

// Creating an instance records its version without fetching the game's files, so it is Outdated
// until a synchronisation. Both the running list and the stored one must have it, and the player's
// selection stays where it was.
TEST_F(LauncherAppTest, ACreatedInstanceJoinsTheLocalListAsOutdatedAndIsNotSelected) {
    publish({{"Published", root_document(service)}});
    dirs.config.selected_instance_name = "Published";
    test_support::FakeNewInstanceServices catalogues;
    catalogues.publish_catalogues();
    LauncherServices with = services();
    with.new_instance = {catalogues.version_list_url(), catalogues.loaders.endpoints()};
    open_with(std::move(with));
    ASSERT_TRUE(settle());

    NewInstanceState& window = app->new_instance_state;
    ASSERT_TRUE(eventually([&] {
        window.poll_metadata_tasks();
        return !window.has_all_versions_task();
    }));
    // This test calls the window's methods directly; creation tests further down go through the
    // drawn form.
    window.set_window_open(true);
    window.pick_game_version("1.20.1");
    window.set_instance_name("World");
    window.create(app->config, new_instance_taken_names(*app));
    ASSERT_TRUE(frames_until([&] { return app->instance_storage.get_instance("World").has_value(); }));

    EXPECT_EQ(app->instance_storage.get_instance("World")->status, InstanceStatus::Outdated);
    EXPECT_EQ(stored_status("World"), InstanceStatus::Outdated);
    EXPECT_FALSE(window.window_open());
    EXPECT_EQ(app->config.selected_instance_name, "Published");
    // The local name comes before the one from the service's list, and both count as taken for a
    // new instance.
    EXPECT_EQ(instance_names(app->instance_storage).taken, (std::vector<std::string>{"World", "Published"}));
}

// A loader's document takes its id from the loader's service: a Fabric profile bearing the id of a
// document an instance of the operator's uses is refused, and that document stays as it was.
TEST_F(LauncherAppTest, ACreatedInstanceNeverReplacesADocumentAnotherInstanceUses) {
    // The same id as the profile the catalogues give for Fabric on 1.20.1, so creating the
    // instance would write to the very path of the operator's document.
    const std::string id = "fabric-loader-0.15.11-1.20.1";
    const nlohmann::json operators = root_document(service, id);
    publish({{"Modded", operators}});
    const fs::path document = dirs.launcher_dir() / "versions" / id / (id + ".json");
    fs::create_directories(document.parent_path());
    test_support::write_all(document, operators.dump());  // as its synchronisation left it
    FakeNewInstanceServices catalogues;
    catalogues.publish_catalogues();
    open_with(with_catalogues(catalogues));
    ASSERT_TRUE(settle());

    open_new_instance_window();
    new_instance_form({.name = "World", .picks = {{"loader", "Fabric"}}});
    new_instance_form({.clicks = {"Create instance"}});
    ASSERT_TRUE(frames_until([&] { return !app->new_instance_state.is_creating(); }));
    // The failure appears in a form drawn after the creation has ended, hence the call without
    // input.
    EXPECT_EQ(new_instance_form().back(), "Error generating instance");
    EXPECT_FALSE(app->instance_storage.get_instance("World"));
    // Compared byte for byte, so even a rewrite with the same meaning but another layout would be
    // noticed.
    EXPECT_EQ(read_all(document), operators.dump());
}

// Nor may it take the id of any game version of the official list, its document on disk or not,
// nor the version of an operator's instance that is not synchronised yet: each such creation fails
// and nothing under "versions" changes.
TEST_F(LauncherAppTest, ACreatedInstanceTakesNoGameVersionsIdNorOneAnotherInstanceRecords) {
    // Two instances, so that neither is selected and synchronised.
    publish({{"Modded", root_document(service, "modded-1.0")}, {"Server", root_document(service, "server-1.0")}});
    FakeNewInstanceServices catalogues;
    // Three loader versions whose profiles bear an id that is spoken for: 1.21.1 is in the
    // official list without a document on disk, 1.20.4 is in the list and on disk, and modded-1.0
    // is recorded by an operator's instance that is not synchronised.
    const std::vector<std::pair<std::string, std::string>> profiles{{"0.16.1", "1.21.1"}, {"0.16.2", "1.20.4"}, {"0.16.3", "modded-1.0"}};
    std::vector<std::string> loader_versions;
    for (const auto& [loader_version, id] : profiles) {
        loader_versions.push_back(loader_version);
        catalogues.loaders.fabric_profile("1.20.1", loader_version, test_support::inheriting_document(id));
    }
    catalogues.loaders.fabric_loaders("1.20.1", loader_versions);  // the first route given for a path answers
    // Comes after the routes above because the first one given for a path answers; in the other
    // order the default Fabric list would hide the three loader versions.
    catalogues.publish_catalogues();
    const fs::path versions = dirs.launcher_dir() / "versions";
    fs::create_directories(versions / "1.20.4");
    test_support::write_all(versions / "1.20.4/1.20.4.json", catalogues.official.document_bytes("1.20.4"));
    open_with(with_catalogues(catalogues));
    ASSERT_TRUE(settle());
    // With the document they inherit from already on disk, the failing creations below are
    // measured against a directory that has no reason to change.
    create_instance("Plain", "Vanilla");  // game version 1.20.1's document on disk

    for (const auto& [loader_version, id] : profiles) {
        SCOPED_TRACE(id);
        open_new_instance_window();
        new_instance_form({.name = "World", .picks = {{"loader", "Fabric"}}});
        // Picked in a form of its own, after the one that chose the loader whose versions are
        // offered.
        new_instance_form({.picks = {{"loader_version", loader_version}}});
        // Taken after the picks and just before the click, so that a difference could come from
        // the creation alone.
        const auto before = test_support::tree_snapshot(versions);
        new_instance_form({.clicks = {"Create instance"}});
        ASSERT_TRUE(frames_until([&] { return !app->new_instance_state.is_creating(); }));
        EXPECT_EQ(new_instance_form().back(), "Error generating instance");
        EXPECT_FALSE(app->instance_storage.get_instance("World"));
        EXPECT_EQ(test_support::tree_snapshot(versions), before);
    }
}

// Deleting must end a running synchronisation and a running Java download, remove the half-written
// file and clear the instance's settings. A result that arrived later would otherwise bring back
// an entry for an instance the player has removed.
TEST_F(LauncherAppTest, DeletingAnInstanceDropsTheTasksStartedForIt) {
    FakeGame game(service, "doomed-1.0");
    publish({{"Doomed", game.document}});
    dirs.config.selected_instance_name = "Doomed";
    dirs.config.auth_profiles["Doomed"] = {.auth_backend_id = "offline", .username = "Tester"};
    // A profile of another instance, there to show that deleting clears one entry and not the
    // whole map.
    dirs.config.auth_profiles["Other"] = {.auth_backend_id = "offline", .username = "Other"};
    open(game.setup());
    ASSERT_TRUE(settle());

    // A synchronisation, its agent half downloaded, and a Java download, both still running.
    service.hold_bodies_midway(std::string(FakeGame::kAgentPath));
    test_support::SilentServer silent;
    // Points the Java download at a server that keeps it waiting, so that it is still running when
    // the instance is deleted.
    app->java_state = JavaState(gui, JavaSources{{}, {silent.url(""), "linux", "x64"}});
    app->instance_sync_state.schedule_sync(*app->runtime, selected_metadata(), false, app->config, gui);
    app->java_state.download_java(*app->runtime, JavaTarget::of(*selected_metadata()), app->config);
    const fs::path partial_agent = dirs.launcher_dir() / (std::string(FakeGame::kAgentJar) + ".tmp");
    // The partial file proves that the synchronisation is in the middle of a download; deleting
    // earlier would leave nothing to clean up.
    ASSERT_TRUE(eventually([&] { return fs::exists(partial_agent); }));

    delete_instance(*app, "Doomed");
    EXPECT_FALSE(app->instance_sync_state.is_syncing());
    EXPECT_FALSE(app->java_state.has_download_task());
    // The tasks are gone from the app at once, but the file is removed in the background, so this
    // is waited for.
    EXPECT_TRUE(eventually([&] { return !fs::exists(partial_agent); }));
    EXPECT_FALSE(app->config.selected_instance_name);
    EXPECT_EQ(saved_config().auth_profiles, (std::map<std::string, config::AuthProfile>{{"Other", {"offline", "Other"}}}));

    service.release_held_requests();
    // That nothing happens can't be waited for. With the held requests released, twenty frames
    // give a late result the chance to be taken.
    for (int i = 0; i < 20; ++i) frame();
    // The service still lists the instance, so it stays in the app as Missing although its stored
    // entry is gone.
    EXPECT_EQ(app->instance_storage.get_instance("Doomed")->status, InstanceStatus::Missing);
    EXPECT_EQ(stored_status("Doomed"), std::nullopt);
    EXPECT_FALSE(app->config.java_paths.contains("Doomed"));
}

// The stored entry must name the version whose files are on disk. Recording the second version
// after synchronising the first one's documents would make the next start believe that the added
// library is there.
TEST_F(LauncherAppTest, ASynchronisationFromStaleDocumentsRecordsNothingSoTheNextStartSynchronisesTheNewVersion) {
    FakeGame game(service, "world-1.0");
    const VersionInfo first = publish({{"World", game.document}}).front();
    dirs.config.selected_instance_name = "World";
    open(game.setup());
    ASSERT_TRUE(settle());
    press_sync_button(*app);
    ASSERT_TRUE(synchronised());
    ASSERT_EQ(stored_instance("World"), (LocalInstance{first, InstanceStatus::UpToDate}));

    // The second version needs one more library, and its document cannot be fetched.
    const test_support::Published library = service.publish("/libraries/com/example/added/1.0/added-1.0.jar", "added library");
    json second_document = game.document;
    second_document["libraries"].push_back(
        {{"name", "com.example:added:1.0"},
         {"downloads", {{"artifact", {{"path", "com/example/added/1.0/added-1.0.jar"}, {"sha1", library.sha1}, {"url", library.url}}}}}});
    const VersionInfo second = publish({{"World", second_document}}).front();
    // Must follow the publishing: the list already names the second version while its document
    // answers with an error, which sends the metadata back to what is on disk.
    service.fail(FakeLauncherService::version_path("world-1.0"), 500);
    refresh(*app);
    ASSERT_TRUE(settle());
    ASSERT_EQ(app->metadata_state.status(), MetadataStatus::LocalAfterFetchError);

    // Synchronised from the first version's documents on disk: their files, and nothing recorded.
    press_sync_button(*app);
    ASSERT_TRUE(synchronised());
    const fs::path added = dirs.launcher_dir() / "libraries/com/example/added/1.0/added-1.0.jar";
    // The added library is named by the second document alone, so its absence shows which version
    // was synchronised.
    EXPECT_FALSE(fs::exists(added));
    EXPECT_EQ(stored_instance("World"), (LocalInstance{first, InstanceStatus::UpToDate}));

    // The next start, with the document served again: the instance is not up to date, and the
    // bottom bar's button synchronises the second version.
    publish({{"World", second_document}});
    app.reset();
    open(game.setup());
    ASSERT_TRUE(settle());
    // The stored entry says up to date for the first version, but the list now names the second.
    // The status shown comes from comparing the two.
    EXPECT_EQ(app->instance_storage.get_instance("World")->status, InstanceStatus::Outdated);
    EXPECT_EQ(app->instance_sync_state.status(), InstanceSyncStatus::NotSynced);
    EXPECT_EQ(sync_label(), "Instance not synced");
    press_sync_button(*app);
    EXPECT_TRUE(app->instance_sync_state.is_syncing());
    ASSERT_TRUE(synchronised());
    EXPECT_EQ(read_all(added), "added library");
    EXPECT_EQ(stored_instance("World"), (LocalInstance{second, InstanceStatus::UpToDate}));
    EXPECT_EQ(sync_label(), "Instance up-to-date");
}

// A synchronisation can end successfully for a version that is no longer the current one. Its
// result is still recorded, under the version it was made from, while the running list and the
// label must ask for another synchronisation.
TEST_F(LauncherAppTest, ARefreshDuringASynchronisationThatBringsANewVersionLeavesTheInstanceNotSynced) {
    FakeGame game(service, "world-1.0");
    const VersionInfo first = publish({{"World", game.document}}).front();
    dirs.config.selected_instance_name = "World";
    open(game.setup());
    ASSERT_TRUE(settle());

    // The first version's synchronisation waits for the agent jar.
    service.hold_next_request(std::string(FakeGame::kAgentPath));
    press_sync_button(*app);
    // Waits until the request has arrived, so that the synchronisation is surely under way when
    // the second version is published.
    ASSERT_TRUE(eventually([&] { return service.requests(FakeGame::kAgentPath) == 1; }));

    // Meanwhile the operator publishes a second version and the player refreshes. The
    // synchronisation ends before the new metadata is there; the frame that takes the metadata's
    // verdict takes its result too.
    json second_document = game.document;
    // Changing one field gives the document another hash and so another version, while the files
    // it names stay the same.
    second_document["mainClass"] = "net.minecraft.client.main.Second";
    publish({{"World", second_document}});
    refresh(*app);
    service.release_held_requests();
    // Waits without frames, so the synchronisation's result and the new metadata are both left for
    // settle() to take.
    ASSERT_TRUE(eventually([&] { return app->instance_sync_state.sync_finished(); }));
    ASSERT_TRUE(settle());
    ASSERT_FALSE(app->instance_sync_state.is_syncing());

    // The stored entry keeps the first version as up to date, which is true of the files on disk.
    // The next check reads the running list, where the second version makes it Outdated.
    EXPECT_EQ(stored_instance("World"), (LocalInstance{first, InstanceStatus::UpToDate}));
    EXPECT_EQ(app->instance_storage.get_instance("World")->status, InstanceStatus::Outdated);
    EXPECT_EQ(app->instance_sync_state.status(), InstanceSyncStatus::NotSynced);
    EXPECT_EQ(sync_label(), "Instance not synced");
    // So "Sync instance" synchronises the second version rather than opening its window.
    press_sync_button(*app);
    EXPECT_TRUE(app->instance_sync_state.is_syncing());
    EXPECT_FALSE(app->instance_sync_state.sync_window_open());
    ASSERT_TRUE(synchronised());
    EXPECT_EQ(app->instance_storage.get_instance("World")->status, InstanceStatus::UpToDate);
    EXPECT_EQ(sync_label(), "Instance up-to-date");
}

TEST_F(LauncherAppTest, AnInstanceMadeAgainUnderADeletedOnesNameIsGivenItsOwnDocuments) {
    // An empty list that can be fetched: the service is reached and has no instances, so World can
    // come from the creation alone.
    service.publish_manifest({});
    FakeNewInstanceServices catalogues;
    catalogues.publish_catalogues();
    open_with(with_catalogues(catalogues));
    ASSERT_TRUE(settle());

    create_instance("World", "Vanilla");
    // A created instance is not selected by itself, and metadata is loaded for the selected one.
    select_instance(*app, "World");
    ASSERT_TRUE(settle());
    ASSERT_NE(selected_metadata(), nullptr);
    ASSERT_EQ(selected_metadata()->metadata.back().id, "1.20.1");

    delete_local("World");
    create_instance("World", "Fabric");
    const VersionInfo fabric = app->instance_storage.get_instance("World")->version_info;
    // Guards the checks below: if both instances had the same id, documents left from the first
    // World would pass for those of the second.
    ASSERT_NE(fabric.id, "1.20.1");
    select_instance(*app, "World");
    ASSERT_TRUE(settle());
    EXPECT_EQ(app->metadata_state.status(), MetadataStatus::Loaded);
    ASSERT_NE(selected_metadata(), nullptr);
    EXPECT_EQ(selected_metadata()->version_info, fabric);
    // The list runs from the document inherited from to the instance's own: 1.20.1 in front, the
    // Fabric profile at the back. A plain instance has 1.20.1 at the back, as seen above.
    EXPECT_EQ(selected_metadata()->metadata.back().id, fabric.id);
    EXPECT_EQ(selected_metadata()->metadata.front().id, "1.20.1");
}

// Before the list has arrived, an operator's name can't be told from a free one, so the create row
// waits. If the service can't be reached, the files on disk decide. In both cases the operator's
// extra metadata must come through unchanged.
TEST_F(LauncherAppTest, ACreationNeverTakesAnOperatorInstancesNameBeforeTheListVouchesForIt) {
    // A first run fetched the operator's Server with its extra metadata, and made and deleted a
    // local World.
    publish({{"Server", root_document(service, "server-1.0")}}, json{{"recommended_xmx", "6G"}});
    // Selecting Server makes the first run fetch its extra metadata, whose file is what marks the
    // name as taken later on.
    dirs.config.selected_instance_name = "Server";
    FakeNewInstanceServices catalogues;
    catalogues.publish_catalogues();
    const LauncherServices online = with_catalogues(catalogues);
    open_with(online);
    ASSERT_TRUE(settle());
    create_instance("World", "Vanilla");
    delete_local("World");
    const fs::path server_extra = dirs.launcher_dir() / "versions_extra/Server.json";
    const std::string extra = read_all(server_extra);
    // Makes sure that the file really holds the recommendation; comparing two copies of an empty
    // file at the end would prove nothing.
    ASSERT_NE(extra.find("6G"), std::string::npos);
    app.reset();

    // The next start's list request is held: the create row waits for it.
    service.hold_next_request(std::string(FakeLauncherService::kManifestPath));
    open_with(online);
    open_new_instance_window();
    new_instance_form({.name = "Server"});
    // The click falls on a row without a button and so starts nothing. The same name and click are
    // tried again once the list is there.
    EXPECT_EQ(new_instance_form({.clicks = {"Create instance"}}).back(), "Fetching...");
    service.release_held_requests();
    ASSERT_TRUE(frames_until([&] { return !app->manifest_state.is_fetching(); }));
    EXPECT_EQ(new_instance_form({.clicks = {"Create instance"}}).back(), "Instance name already exists");
    EXPECT_FALSE(app->new_instance_state.is_creating());
    app.reset();

    // Offline: a name whose instance files are on disk is taken; a deleted local instance's is free.
    LauncherServices offline = online;
    offline.launcher_service_base_url = test_support::offline_url("");
    open_with(offline);
    ASSERT_TRUE(frames_until([&] { return !app->manifest_state.is_fetching(); }));
    ASSERT_EQ(app->manifest_state.status().kind, ManifestStatus::Offline);
    open_new_instance_window();
    new_instance_form({.name = "Server"});
    EXPECT_EQ(new_instance_form({.clicks = {"Create instance"}}).back(), "Instance name already exists");
    EXPECT_FALSE(app->new_instance_state.is_creating());
    new_instance_form({.name = "World"});
    EXPECT_EQ(new_instance_form({.clicks = {"Create instance"}}).back(), "(Create instance)");
    ASSERT_TRUE(frames_until([&] { return !app->new_instance_state.is_creating(); }));

    // Extra metadata is kept under the instance's name, so a local Server would have claimed this
    // file. World, created offline, must leave it alone.
    EXPECT_EQ(read_all(server_extra), extra);
    EXPECT_EQ(stored_status("World"), InstanceStatus::Outdated);
    EXPECT_EQ(stored_status("Server"), std::nullopt);
}

}  // namespace
}  // namespace launcher::app
