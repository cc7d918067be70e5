/*
 * Drives the metadata state as a window would: a test publishes or alters an instance on a fake
 * service, starts a fetch for the selected instance, then calls update() until the result is
 * taken. It then checks the status, the message, the record handed back and the one left in the
 * cache. A cached record is served without touching disk or network, so a test that wants a real
 * load again calls clear() first. Copies on disk outlive clear(), which is what the offline and
 * error cases build on.
 */
#include "app/metadata_state.hpp"

#include <gtest/gtest.h>

#include "logs/logs.hpp"
#include "support/short_http_limits.hpp"
#include "support/window_states.hpp"

namespace launcher::app {
namespace {

namespace fs = std::filesystem;
using shared::logs::Level;
using shared::logs::LogCapture;
using shared::version::VersionInfo;
using test_support::eventually;
using test_support::FakeLauncherService;

// The same entry with every address on a port where nothing listens.
VersionInfo unreachable(VersionInfo info) {
    const auto offline = [](const std::string& url) { return test_support::offline_url(url.substr(url.find('/', 7))); };
    info.url = offline(info.url);
    for (auto& parent : info.inherits_from) parent.url = offline(parent.url);
    if (info.extra_metadata_url) info.extra_metadata_url = offline(*info.extra_metadata_url);
    return info;
}

std::string text(const std::optional<lang::LangMessage>& message) {
    return message ? message->to_string(config::Lang::English) : "<none>";
}

// The main window's states around one MetadataState, with the fake launcher service publishing
// a loader instance ("Fabric") over a vanilla root.
struct MetadataStateTest : ::testing::Test, test_support::WindowStates {
    // Base classes are constructed before members, so the service is already there when this line
    // and the publishing below use it.
    ManifestState manifest{service.base_url()};
    MetadataState state;
    VersionInfo fabric = service.publish_instance({test_support::root_document(service), test_support::loader_document()},
                                                  "Fabric", test_support::extra_document());

    void SetUp() override { dirs.config.selected_instance_name = "Fabric"; }

    // Starts the fetch for the selected instance and runs frames until one takes its result.
    MetadataUpdate fetch() {
        // The task is given the configuration and instances as they are at this call. Tests that
        // change the selection between start and result call set_metadata_task and take_result
        // separately.
        state.set_metadata_task(dirs.config, instances, *runtime, gui);
        return take_result();
    }
    MetadataUpdate take_result() { return take_result(manifest); }
    // The manifest is a parameter because it has a say in whether an instance counts as
    // synchronised; the overload above passes the fixture's reachable one.
    MetadataUpdate take_result(const ManifestState& manifest_state) {
        MetadataUpdate update;
        // Each round overwrites the update, so the one returned comes from the frame in which the
        // fetch stopped running. If that never happens, the expectation records a failure and the
        // last update is returned as it is.
        EXPECT_TRUE(eventually([&] {
            update = state.update(dirs.config, instances, manifest_state);
            return !state.is_fetching();
        }));
        return update;
    }
    // The instance fetched once (its documents on disk), then published anew with an instance
    // document of another digest, so that the next fetch must download it.
    VersionInfo fetched_then_changed() {
        instances.set_remote_instances({fabric});
        EXPECT_TRUE(fetch().selected_metadata);
        // Without this the cached record would serve the next fetch, and the new digest would go
        // unnoticed.
        state.clear();
        VersionInfo republished = fabric;
        // Only the digest differs. The copy on disk no longer matches its entry, while the id, and
        // with it the path on the service, stays the same.
        republished.sha1 = "0123456789012345678901234567890123456789";
        instances.set_remote_instances({republished});
        return republished;
    }
    SharedMetadata cached(const std::string& name) const {
        // The lookup goes by the selected name in the configuration it is given. Selecting in a
        // copy lets a test ask about another instance without disturbing its own selection.
        config::Config selecting = dirs.config;
        selecting.selected_instance_name = name;
        return state.get_version_metadata(selecting);
    }
};

TEST_F(MetadataStateTest, ALoadedRecordIsCachedAndDecidesWhetherTheInstanceIsSynchronised) {
    service.publish_manifest({fabric});
    (void)fetch_manifest(manifest);
    EXPECT_EQ(state.status(), MetadataStatus::NotLoaded);
    EXPECT_EQ(text(state.status_message()), "No metadata");
    state.set_metadata_task(dirs.config, instances, *runtime, gui);
    EXPECT_EQ(text(state.status_message()), "Getting metadata...");
    MetadataUpdate update = take_result();
    EXPECT_EQ(state.status(), MetadataStatus::Loaded);
    EXPECT_FALSE(state.status_message());
    EXPECT_EQ(update.synced, false);  // published, never synchronised here: Missing
    ASSERT_TRUE(update.selected_metadata);
    EXPECT_EQ(update.selected_metadata, state.get_version_metadata(dirs.config));
    EXPECT_EQ(update.selected_metadata->name, "Fabric");
    EXPECT_EQ(update.selected_metadata->version_info, fabric);
    EXPECT_GE(repaints, 2);

    // The manifest already lists the instance; once it is also marked as downloaded, the same
    // fetch reports it as synchronised.
    instances.mark_downloaded(fabric, dirs.config, *runtime);
    state.clear();
    EXPECT_EQ(fetch().synced, true);

    ManifestState offline{test_support::offline_url("")};
    (void)fetch_manifest(offline);
    ASSERT_EQ(offline.status().kind, ManifestStatus::Offline);
    // There is no clear() here, so the record is the cached one and the instance is still up to
    // date. The manifest handed to update() is all that differs from the check above.
    state.set_metadata_task(dirs.config, instances, *runtime, gui);
    EXPECT_EQ(take_result(offline).synced, false);  // UpToDate and Loaded, but the manifest is Offline
    EXPECT_EQ(state.status(), MetadataStatus::Loaded);
}

TEST_F(MetadataStateTest, ACachedRecordIsUsedWithoutAnyAccessUntilTheNextRefresh) {
    service.publish_manifest({fabric});
    (void)fetch_manifest(manifest);
    const SharedMetadata first = fetch().selected_metadata;
    ASSERT_TRUE(first);
    // Taken after the first load, this is the baseline: the cached fetch must add nothing to it
    // and the refresh exactly one request.
    const std::size_t requests = service.total_requests();

    // Changed on disk: a cached record never looks.
    const fs::path own_document =
        dirs.launcher_dir() / "versions/fabric-loader-0.15.11-1.20.1/fabric-loader-0.15.11-1.20.1.json";
    // The digest of "{}" is not the published one, so a load that does look at the disk finds this
    // document damaged.
    test_support::write_all(own_document, "{}");
    const MetadataUpdate again = fetch();
    EXPECT_EQ(state.status(), MetadataStatus::Loaded);
    EXPECT_EQ(again.selected_metadata, first);
    EXPECT_EQ(service.total_requests(), requests);

    state.clear();
    EXPECT_EQ(state.status(), MetadataStatus::NotLoaded);
    EXPECT_FALSE(state.get_version_metadata(dirs.config));
    const MetadataUpdate refreshed = fetch();
    EXPECT_EQ(state.status(), MetadataStatus::Loaded);
    // The two are compared as records, not by content: the refresh reads the same published
    // documents again, yet gives a new record.
    EXPECT_NE(refreshed.selected_metadata, first);
    EXPECT_EQ(service.total_requests(), requests + 1);  // the damaged document fetched again
}

TEST_F(MetadataStateTest, AnUnreachableServerFallsBackToTheCopiesOnDisk) {
    // Nothing has been fetched yet in this test, so there is neither a server to ask nor a copy to
    // read. The status is still LocalOffline, with no record behind it.
    instances.set_remote_instances({unreachable(fabric)});
    {
        LogCapture capture;
        const MetadataUpdate nothing_on_disk = fetch();
        EXPECT_EQ(state.status(), MetadataStatus::LocalOffline);
        EXPECT_FALSE(nothing_on_disk.selected_metadata);
        EXPECT_FALSE(state.get_version_metadata(dirs.config));
        EXPECT_EQ(text(state.status_message()), "Local metadata (offline)");
        std::vector<shared::logs::Record> own_records;
        // The capture can also hold records of other parts of the program, so only those with this
        // state's target are counted.
        for (auto& record : capture.records()) {
            if (record.target == "launcher::app::metadata_state") own_records.push_back(record);
        }
        ASSERT_EQ(own_records.size(), 1U);
        EXPECT_EQ(own_records[0].message, "Metadata offline mode");
        EXPECT_EQ(own_records[0].level, Level::Info);
    }

    // The reachable entry is fetched first to put the documents on disk; the cached record is then
    // dropped so that the offline entry has to go back to them.
    instances.set_remote_instances({fabric});
    ASSERT_TRUE(fetch().selected_metadata);
    state.clear();
    VersionInfo republished = unreachable(fabric);  // the copies on disk no longer match: a download is due
    republished.sha1 = "0123456789012345678901234567890123456789";
    instances.set_remote_instances({republished});
    const MetadataUpdate copies_on_disk = fetch();
    EXPECT_EQ(state.status(), MetadataStatus::LocalOffline);
    ASSERT_TRUE(copies_on_disk.selected_metadata);
    // The two are the root document and the loader document that the instance was published with.
    EXPECT_EQ(copies_on_disk.selected_metadata->metadata.size(), 2U);
    EXPECT_EQ(state.get_version_metadata(dirs.config), copies_on_disk.selected_metadata);
    EXPECT_EQ(copies_on_disk.synced, false);
}

// A changed document that keeps coming above the floor is given up at the document's whole-request
// limit, once, like a server that cannot be reached: the copies on disk stand in.
TEST_F(MetadataStateTest, ADocumentThatNeverEndsIsGivenUpForTheCopiesOnDisk) {
    if (!test_support::ShortHttpLimits::available()) GTEST_SKIP() << "the limits are short only in a build with -DLAUNCHER_SETTINGS_FROM_ENVIRONMENT=ON";
    // The limit has to be in place before the fetches start, or the trickled answer would be
    // waited for as long as the normal limit allows.
    const test_support::ShortHttpLimits limits(std::map<std::string, std::string>{{"LAUNCHER_HTTP_DOCUMENT_LIMIT_MS", "1500"}});
    const VersionInfo republished = fetched_then_changed();
    const std::string path = FakeLauncherService::version_path(fabric.id);
    service.publish_trickled(path);

    const MetadataUpdate local = fetch();
    EXPECT_EQ(state.status(), MetadataStatus::LocalOffline);
    ASSERT_TRUE(local.selected_metadata);
    // The record carries the entry as now published, although the documents it was built from are
    // the older copies.
    EXPECT_EQ(local.selected_metadata->version_info, republished);
    EXPECT_EQ(service.requests(path), 2U);  // the first fetch's and the one given up, not tried again
}

TEST_F(MetadataStateTest, OtherFailuresReadTheCopiesOnDiskOrFail) {
    // An outdated copy of the instance's document, and the server refusing the new one.
    const VersionInfo republished = fetched_then_changed();
    // A 404 is an answer, so the server counts as reached. That is why the same fallback to disk
    // ends in LocalAfterFetchError and an error record here, not in LocalOffline and an info
    // record.
    service.fail(FakeLauncherService::version_path(fabric.id), 404);
    {
        LogCapture capture;
        const MetadataUpdate local = fetch();
        EXPECT_EQ(state.status(), MetadataStatus::LocalAfterFetchError);
        ASSERT_TRUE(local.selected_metadata);
        EXPECT_EQ(local.selected_metadata->version_info, republished);
        EXPECT_EQ(text(state.status_message()), "Local metadata (fetch error)");
        const auto errors = capture.messages(Level::Error);
        ASSERT_EQ(errors.size(), 1U);
        EXPECT_TRUE(errors[0].starts_with("Error getting metadata (reading local instead):\n")) << errors[0];
        EXPECT_NE(errors[0].find("404"), std::string::npos) << errors[0];
    }

    state.clear();
    // With the cache cleared and the copies deleted, reading locally fails as well. The one error
    // record then carries both causes, the refused download first and the local failure after it.
    fs::remove_all(dirs.launcher_dir() / "versions");
    {
        LogCapture capture;
        const MetadataUpdate failed = fetch();
        EXPECT_EQ(state.status(), MetadataStatus::Failed);
        EXPECT_FALSE(failed.selected_metadata);
        EXPECT_EQ(failed.synced, false);
        EXPECT_EQ(text(state.status_message()), "Error getting metadata");
        const auto errors = capture.messages(Level::Error);
        ASSERT_EQ(errors.size(), 1U);
        EXPECT_TRUE(errors[0].starts_with("Error getting metadata:\n")) << errors[0];
        EXPECT_NE(errors[0].find("404"), std::string::npos) << errors[0];
        EXPECT_NE(errors[0].find("\nlocal metadata error:\nFailed to read version"), std::string::npos) << errors[0];
    }
}

TEST_F(MetadataStateTest, ChangingTheSelectionCancelsTheRunningFetch) {
    VersionInfo vanilla = service.publish_instance({test_support::root_document(service, "1.21")}, "Vanilla");
    instances.set_remote_instances({fabric, vanilla});
    // Holding the answer keeps Fabric's fetch unfinished for as long as the test needs it.
    service.hold_next_request(FakeLauncherService::version_path(fabric.id));
    state.set_metadata_task(dirs.config, instances, *runtime, gui);
    // Waits until the request has reached the service, so that the selection changes while the
    // fetch is really under way and not before it starts.
    ASSERT_TRUE(eventually([&] { return service.requests(FakeLauncherService::version_path(fabric.id)) == 1; }));

    dirs.config.selected_instance_name = "Vanilla";
    const MetadataUpdate update = fetch();
    // Released after Vanilla's result was taken. If the first fetch were still alive, its answer
    // could now arrive and fill the cache for Fabric, which the checks below rule out.
    service.release_held_requests();
    EXPECT_EQ(state.status(), MetadataStatus::Loaded);
    EXPECT_EQ(update.selected_metadata->name, "Vanilla");
    EXPECT_FALSE(cached("Fabric"));
    EXPECT_FALSE(state.update(dirs.config, instances, manifest).synced);
}

TEST_F(MetadataStateTest, ACancelledFetchLeavesNoMetadata) {
    instances.set_remote_instances({fabric});
    service.hold_next_request(FakeLauncherService::version_path(fabric.id));
    state.set_metadata_task(dirs.config, instances, *runtime, gui);
    ASSERT_TRUE(eventually([&] { return service.requests(FakeLauncherService::version_path(fabric.id)) == 1; }));
    runtime.reset();  // shutting the runtime down cancels the task
    // One call is enough here, with no polling: the cancelled task has already ended, and this
    // update clears it away.
    const MetadataUpdate update = state.update(dirs.config, instances, manifest);
    EXPECT_EQ(update.synced, false);
    EXPECT_FALSE(update.selected_metadata);
    EXPECT_EQ(state.status(), MetadataStatus::NotLoaded);
    EXPECT_EQ(text(state.status_message()), "No metadata");
}

TEST_F(MetadataStateTest, AResultForAnInstanceNoLongerSelectedOnlyFillsTheCache) {
    instances.set_remote_instances({fabric});
    // The local instance is added so that the later selection is a known one. An unknown selection
    // would leave the result waiting instead of being taken.
    instances.add_instance(VersionInfo{.id = "Local", .url = "u", .sha1 = "s"}, dirs.config, *runtime);
    state.set_metadata_task(dirs.config, instances, *runtime, gui);
    dirs.config.selected_instance_name = "Local";  // selected without a fetch of its own yet

    const MetadataUpdate update = take_result();
    EXPECT_FALSE(update.synced);
    EXPECT_FALSE(update.selected_metadata);
    EXPECT_EQ(state.status(), MetadataStatus::NotLoaded);
    EXPECT_FALSE(state.get_version_metadata(dirs.config));
    // The result went into the cache under the instance it was fetched for, so selecting Fabric
    // again finds it there.
    ASSERT_TRUE(cached("Fabric"));
    EXPECT_EQ(cached("Fabric")->name, "Fabric");
}

TEST_F(MetadataStateTest, NothingStartsOrIsTakenWithoutAKnownSelectedInstance) {
    instances.set_remote_instances({fabric});
    // Neither a missing selection nor a name that no instance bears starts a task.
    dirs.config.selected_instance_name.reset();
    state.set_metadata_task(dirs.config, instances, *runtime, gui);
    EXPECT_FALSE(state.is_fetching());
    dirs.config.selected_instance_name = "Unknown";
    state.set_metadata_task(dirs.config, instances, *runtime, gui);
    EXPECT_FALSE(state.is_fetching());

    dirs.config.selected_instance_name = "Fabric";
    state.set_metadata_task(dirs.config, instances, *runtime, gui);
    // Waits on the repaint count, because calling update() here would already take the result.
    ASSERT_TRUE(eventually([&] { return repaints > 0; }));
    dirs.config.selected_instance_name = "Unknown";
    EXPECT_FALSE(state.update(dirs.config, instances, manifest).synced);
    EXPECT_TRUE(state.is_fetching());  // the result waits for a known selection
    dirs.config.selected_instance_name = "Fabric";
    EXPECT_TRUE(take_result().selected_metadata);
}

}  // namespace
}  // namespace launcher::app
