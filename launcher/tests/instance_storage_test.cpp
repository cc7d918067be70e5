/*
 * Checks the stored list of instances from loading to deletion, on real directories and files. A
 * typical test writes local_instances.json, loads it, hands over a published list where the case
 * needs one, and compares the storage in memory with what a second load reads back, so that a
 * change which was not saved shows up. Changes to the list and the move of a deleted folder are
 * checked right after the call, while the removal of files may end later and is awaited with
 * eventually. Tests that need a second file system mount a tmpfs and skip themselves where that
 * cannot be done.
 */
#include "version/instance_storage.hpp"

#include <sys/stat.h>

#include <algorithm>

#include <gtest/gtest.h>

#include "files/staging_dir.hpp"
#include "json/json.hpp"
#include "logs/logs.hpp"
#include "support/eventually.hpp"
#include "support/launcher_dirs.hpp"
#include "support/scoped_mount.hpp"

namespace launcher::version {
namespace {

namespace fs = std::filesystem;
using shared::logs::Level;
using shared::logs::LogCapture;
using shared::version::MetadataInfo;
using test_support::eventually;
using test_support::read_all;
using test_support::write_all;

// A file with its directories.
void put(const fs::path& path, std::string_view content) {
    // Directories that already exist are accepted, so several files can be put into one tree in
    // any order.
    fs::create_directories(path.parent_path());
    write_all(path, content);
}

// The name stays absent, so such an instance is found by its id: entry("L") answers to "L". Two
// entries of one id are equal unless a test changes a field, because the url and the default
// digest are fixed.
VersionInfo entry(std::string id, std::string sha1 = "1111111111111111111111111111111111111111") {
    return VersionInfo{.id = std::move(id), .url = "https://service.example/v.json", .sha1 = std::move(sha1)};
}

// Fills the optional fields too, so that comparisons and round trips through the file cover them.
// The display name differs from the id, and the instance then goes by the name: full_entry("A") is
// looked up as "Display".
VersionInfo full_entry(std::string id) {
    VersionInfo info = entry(std::move(id));
    info.name = "Display";
    // Two parents, so that a test can swap them and change nothing but their order.
    info.inherits_from = {MetadataInfo{"1.20.1", "https://service.example/1.20.1.json", "2222222222222222222222222222222222222222"},
                          MetadataInfo{"loader", "https://service.example/loader.json", "3333333333333333333333333333333333333333"}};
    info.extra_metadata_url = "https://service.example/extra.json";
    info.extra_metadata_sha1 = "4444444444444444444444444444444444444444";
    return info;
}

// Members are destroyed in reverse order, so the runtime ends while the directories it may still
// work in exist. Keep dirs declared before it.
struct InstanceStorageTest : ::testing::Test {
    test_support::LauncherDirs dirs;
    shared::runtime::Runtime runtime{"test"};

    fs::path file() const { return dirs.launcher_dir() / "local_instances.json"; }
    // Each call reads the file anew through the same configuration, which makes it the way to see
    // what was really saved. The result has no server list until a test sets one.
    InstanceStorage load() { return InstanceStorage::load(dirs.config, runtime); }
    // Statuses are written as given, so a test can start from a list whose status disagrees with
    // its entries. An empty vector still writes a file, which is a different case from having
    // none.
    InstanceStorage with_stored(const std::vector<LocalInstance>& stored) {
        fs::create_directories(dirs.launcher_dir());
        write_all(file(), shared::json::write(stored));
        return load();
    }
    // The order of a directory iteration is unspecified, so the names are sorted before tests
    // compare them. The directory has to exist, since the iterator throws otherwise, and
    // subdirectories are listed but not entered.
    std::vector<std::string> launcher_dir_names() const {
        std::vector<std::string> names;
        for (const auto& e : fs::directory_iterator(dirs.launcher_dir())) names.push_back(e.path().filename().string());
        std::sort(names.begin(), names.end());
        return names;
    }
};

// For a name in both lists the result carries the published entry, and its status comes from
// comparing the two entries whole: equal gives UpToDate, even where Outdated was stored, and any
// difference gives Outdated. The stored status counts only where there is no published entry to
// compare with.
TEST_F(InstanceStorageTest, StatusFollowsTheStoredAndThePublishedEntry) {
    const VersionInfo published = full_entry("A");
    VersionInfo new_sha1 = published;
    new_sha1.sha1 = "5555555555555555555555555555555555555555";
    VersionInfo named_like_id = entry("B");
    named_like_id.name = "B";  // same instance name, a display name now given
    VersionInfo reordered = published;
    // The same two parents remain, so this differs from the stored entry only if the comparison
    // respects their order.
    std::swap(reordered.inherits_from[0], reordered.inherits_from[1]);
    VersionInfo new_extra = published;
    // The url of the extra metadata stays and only its digest becomes absent, which must count as
    // a change like a different digest would.
    new_extra.extra_metadata_sha1.reset();

    struct Case {
        const char* what;
        std::vector<LocalInstance> stored;
        // Absent means that no server list was received, which differs from a received list that
        // is empty.
        std::optional<std::vector<VersionInfo>> remote;
        std::string name;
        std::optional<LocalInstance> expected;
    };
    // Where a name occurs twice, the first entry decides. In "first stored entry counts" the list
    // holds new_sha1 and then published, both called "Display". The published entry equals the
    // second one, yet it is compared with the first, so the result is Outdated and not UpToDate.
    const Case cases[] = {
        {"published, never synchronised", {}, std::vector{published}, "Display", LocalInstance{published, InstanceStatus::Missing}},
        {"published, same entry", {{published, InstanceStatus::UpToDate}}, std::vector{published}, "Display",
         LocalInstance{published, InstanceStatus::UpToDate}},
        {"stored Outdated but equal", {{published, InstanceStatus::Outdated}}, std::vector{published}, "Display",
         LocalInstance{published, InstanceStatus::UpToDate}},
        {"new sha1", {{published, InstanceStatus::UpToDate}}, std::vector{new_sha1}, "Display",
         LocalInstance{new_sha1, InstanceStatus::Outdated}},
        {"new display name", {{entry("B"), InstanceStatus::UpToDate}}, std::vector{named_like_id}, "B",
         LocalInstance{named_like_id, InstanceStatus::Outdated}},
        {"reordered parents", {{published, InstanceStatus::UpToDate}}, std::vector{reordered}, "Display",
         LocalInstance{reordered, InstanceStatus::Outdated}},
        {"extra digest dropped", {{published, InstanceStatus::UpToDate}}, std::vector{new_extra}, "Display",
         LocalInstance{new_extra, InstanceStatus::Outdated}},
        {"first stored entry counts", {{new_sha1, InstanceStatus::UpToDate}, {published, InstanceStatus::UpToDate}},
         std::vector{published}, "Display", LocalInstance{published, InstanceStatus::Outdated}},
        {"first published entry counts", {{published, InstanceStatus::UpToDate}}, std::vector{published, new_sha1}, "Display",
         LocalInstance{published, InstanceStatus::UpToDate}},
        {"no server list: stored as it is", {{published, InstanceStatus::Outdated}}, std::nullopt, "Display",
         LocalInstance{published, InstanceStatus::Outdated}},
        {"local only", {{entry("L"), InstanceStatus::UpToDate}}, std::vector{published}, "L",
         LocalInstance{entry("L"), InstanceStatus::UpToDate}},
        {"names compare exactly", {{entry("L"), InstanceStatus::UpToDate}}, std::vector{published}, "l", std::nullopt},
        {"found nowhere", {}, std::vector<VersionInfo>{}, "X", std::nullopt},
    };
    for (const Case& c : cases) {
        // Every case replaces the file and loads a new storage, so neither entries nor a server
        // list carry over from the case before.
        InstanceStorage storage = with_stored(c.stored);
        if (c.remote) storage.set_remote_instances(*c.remote);
        EXPECT_EQ(storage.get_instance(c.name), c.expected) << c.what;
    }
}

// The text is compared byte for byte: a changed key order, added white space or an omitted null
// fails here even if the result would still load.
TEST_F(InstanceStorageTest, TheFileIsCompactInKeyOrderWithNullsForAbsentValues) {
    InstanceStorage storage = load();
    EXPECT_TRUE(storage.instances().empty());
    EXPECT_FALSE(storage.remote_instances());
    // A new entry is stored as Outdated, since nothing has been downloaded for it yet. The save is
    // done when the call returns, so the file can be read at once.
    storage.add_instance(entry("a", "s"), dirs.config, runtime);
    EXPECT_EQ(read_all(file()),
              R"([{"version_info":{"id":"a","url":"https://service.example/v.json","sha1":"s","name":null,)"
              R"("inherits_from":[],"extra_metadata_url":null,"extra_metadata_sha1":null},"status":"Outdated"}])");

    storage.add_instance(full_entry("b"), dirs.config, runtime);
    // Read while the first storage is still alive: its contents must not depend on anything done
    // when it is destroyed.
    const InstanceStorage reloaded = load();
    EXPECT_EQ(reloaded.instances(), storage.instances());
    EXPECT_EQ(reloaded.instances().back(), (LocalInstance{full_entry("b"), InstanceStatus::Outdated}));
    // A save leaves no helper file beside the list.
    EXPECT_EQ(launcher_dir_names(), std::vector<std::string>{"local_instances.json"});
}

// Having no list yet is a normal state: it gives an empty storage with no log record of any level,
// and loading does not create the file either.
TEST_F(InstanceStorageTest, AMissingFileIsSilent) {
    LogCapture capture;
    EXPECT_TRUE(load().instances().empty());
    EXPECT_TRUE(capture.records().empty());
    EXPECT_EQ(launcher_dir_names(), std::vector<std::string>{});
}

// A list is accepted whole or not at all. One bad entry rejects the file, which is then renamed
// instead of being replaced by the next save, so the player's data can still be recovered by hand.
TEST_F(InstanceStorageTest, AnUnusableFileIsMovedAsideAndNeverOverwritten) {
    const std::string valid_version = R"({"id":"a","url":"u","sha1":"s"})";
    // In order: no status, an unknown status, text after the array, a repeated key, bytes that are
    // not UTF-8 inside a string (0xC3 needs a continuation byte and 0x28 is none), a byte before
    // the array that UTF-8 never contains, and an object where an array belongs.
    const std::string cases[] = {
        "[{\"version_info\":" + valid_version + "}]",
        "[{\"version_info\":" + valid_version + ",\"status\":\"Unknown\"}]",
        "[{\"version_info\":" + valid_version + ",\"status\":\"UpToDate\"}] x",
        "[{\"version_info\":" + valid_version + ",\"status\":\"UpToDate\",\"status\":\"UpToDate\"}]",
        "[{\"version_info\":{\"id\":\"a\",\"url\":\"u\",\"sha1\":\"s\",\"name\":\"\xC3\x28\"},\"status\":\"UpToDate\"}]",
        "\xFF[]",
        "{}",
    };
    for (const std::string& content : cases) {
        // Files moved aside in earlier rounds go as well, so the single name found below can only
        // come from this round.
        fs::remove_all(dirs.launcher_dir());
        // Creates the directory again and gives a storage to assign to. Its file is overwritten by
        // the next line.
        InstanceStorage storage = with_stored({});
        write_all(file(), content);
        // Starts after the setup, so that only the warning of the load under test is counted.
        LogCapture capture;
        storage = load();
        EXPECT_TRUE(storage.instances().empty()) << content;
        EXPECT_EQ(capture.messages(Level::Warn).size(), 1U) << content;
        const auto names = launcher_dir_names();
        // An assertion and not an expectation, because names[0] is read next and must exist.
        ASSERT_EQ(names.size(), 1U) << content;
        EXPECT_TRUE(names[0].starts_with("local_instances.json.damaged-")) << names[0];

        storage.add_instance(entry("new"), dirs.config, runtime);
        // The save has written a new file under the list's own name, and the one moved aside still
        // holds every original byte.
        EXPECT_EQ(read_all(dirs.launcher_dir() / names[0]), content);
        // Only the new entry is there: nothing was salvaged from the damaged list.
        EXPECT_EQ(load().instances().size(), 1U);
    }
}

TEST_F(InstanceStorageTest, ADirectoryAtThePathIsMovedAsideWithItsContents) {
    // Makes the list's own path a directory. It is renamed like a damaged file, and what it holds
    // goes along.
    fs::create_directories(file());
    write_all(file() / "inside", "kept");
    LogCapture capture;
    const InstanceStorage storage = load();
    EXPECT_TRUE(storage.instances().empty());
    EXPECT_EQ(capture.messages(Level::Warn).size(), 1U);
    const auto names = launcher_dir_names();
    ASSERT_EQ(names.size(), 1U);
    EXPECT_EQ(read_all(dirs.launcher_dir() / names[0] / "inside"), "kept");
}

// A failed save is not undone in memory and not raised to the caller. Each save writes the full
// list, so the next one that succeeds makes up for it.
TEST_F(InstanceStorageTest, AFailedSaveIsLoggedAndTheNextSaveWritesTheWholeList) {
    // Loaded before the path is blocked, because a load afterwards would move the blocking
    // directory aside and the save would succeed.
    InstanceStorage storage = load();
    fs::create_directories(file() / "blocker");  // a non-empty directory cannot be replaced by a file
    {
        LogCapture capture;
        storage.add_instance(entry("a"), dirs.config, runtime);
        const auto errors = capture.messages(Level::Error);
        ASSERT_EQ(errors.size(), 1U);
        EXPECT_TRUE(errors[0].starts_with("Failed to save the instance list:\n")) << errors[0];
        // The first record of any level is the error itself, so nothing was logged ahead of it.
        EXPECT_EQ(capture.records()[0].target, "launcher::version::instance_storage");
    }
    EXPECT_EQ(storage.instances().size(), 1U);
    fs::remove_all(file());
    storage.add_instance(entry("b"), dirs.config, runtime);
    EXPECT_EQ(load().instances(), storage.instances());
    // Both "a", whose own save failed, and "b" are in the file.
    EXPECT_EQ(load().instances().size(), 2U);
}

// Three paths through mark_downloaded, chosen by where the name is found: in the server list, only
// in the stored list, or in neither.
TEST_F(InstanceStorageTest, MarkDownloadedPublishedLocalOnlyAndUnknown) {
    const VersionInfo published = full_entry("A");
    VersionInfo older = published;
    older.sha1 = "0000000000000000000000000000000000000000";
    // The older description appears twice with another instance between, so that replacing only
    // the first match, or only neighbouring ones, would be noticed.
    InstanceStorage storage = with_stored({{older, InstanceStatus::UpToDate},
                                           {entry("L"), InstanceStatus::Outdated},
                                           {older, InstanceStatus::Outdated},
                                           {entry("M"), InstanceStatus::Outdated}});
    storage.set_remote_instances({published});

    // Published: every stored entry of the name gives way to one at the end.
    storage.mark_downloaded(published, dirs.config, runtime);
    // The list older, L, older, M becomes L, M, published: both old entries go, the others keep
    // their order and the new one is appended.
    const std::vector<LocalInstance> after_published{{entry("L"), InstanceStatus::Outdated},
                                                     {entry("M"), InstanceStatus::Outdated},
                                                     {published, InstanceStatus::UpToDate}};
    EXPECT_EQ(storage.instances(), after_published);
    EXPECT_EQ(storage.get_instance("Display")->status, InstanceStatus::UpToDate);

    // Local only: marked in place, its entry kept.
    storage.mark_downloaded(entry("L", "ignored"), dirs.config, runtime);
    // The digest "ignored" does not reach the list. The stored entry keeps its own and only its
    // status changes.
    EXPECT_EQ(storage.instances()[0], (LocalInstance{entry("L"), InstanceStatus::UpToDate}));
    EXPECT_EQ(load().instances(), storage.instances());

    // Unknown: a warning, nothing saved.
    const auto before = fs::last_write_time(file());
    LogCapture capture;
    storage.mark_downloaded(entry("Z"), dirs.config, runtime);
    EXPECT_EQ(capture.messages(Level::Warn), std::vector<std::string>{"Tried to mark non-existent version as downloaded: Z"});
    EXPECT_EQ(fs::last_write_time(file()), before);
    EXPECT_EQ(load().instances(), storage.instances());
}

// The entry that is stored is the one handed to mark_downloaded, which describes the files on
// disk, and not the one published by then. Storing the newer one would make the instance look up
// to date, and the player would miss the update.
TEST_F(InstanceStorageTest, ADescriptionPublishedDuringASynchronisationStaysOutdated) {
    const VersionInfo synchronised = full_entry("A");
    VersionInfo published_meanwhile = synchronised;
    published_meanwhile.sha1 = "9999999999999999999999999999999999999999";
    InstanceStorage storage = load();
    storage.set_remote_instances({published_meanwhile});
    storage.mark_downloaded(synchronised, dirs.config, runtime);
    EXPECT_EQ(storage.instances(), (std::vector<LocalInstance>{{synchronised, InstanceStatus::UpToDate}}));
    EXPECT_EQ(storage.get_instance("Display"), (LocalInstance{published_meanwhile, InstanceStatus::Outdated}));
}

// The folder is first renamed into the temporary directory and then removed there, so the instance
// is gone from its place at once, however large it is.
TEST_F(InstanceStorageTest, DeletingMovesTheDirectoryToTheFirstFreeNameAndRemovesItThere) {
    const VersionInfo alpha = entry("Alpha");
    InstanceStorage storage = with_stored({{alpha, InstanceStatus::UpToDate}, {entry("Beta"), InstanceStatus::UpToDate}});
    // The instance stays published, so after the deletion it is reported as Missing instead of not
    // being found.
    storage.set_remote_instances({alpha});
    const fs::path instance_dir = dirs.launcher_dir() / "instances/Alpha";
    fs::create_directories(instance_dir / "saves");
    write_all(instance_dir / "saves/level.dat", "world");
    // A link in the tree: what it points to must survive the removal.
    const fs::path outside = dirs.home / "outside";
    fs::create_directories(outside);
    write_all(outside / "keep", "mine");
    fs::create_directory_symlink(outside, instance_dir / "linked");
    // Takes the first candidate, so the folder has to become Alpha_1. An empty directory is the
    // telling case: a rename may replace one without an error, so a free name cannot be recognised
    // by the rename succeeding.
    const fs::path earlier = dirs.temp_dir() / "Alpha_0";
    fs::create_directories(earlier);

    storage.delete_instance("Alpha", dirs.config, runtime);
    EXPECT_FALSE(fs::exists(instance_dir));
    EXPECT_EQ(storage.instances(), (std::vector<LocalInstance>{{entry("Beta"), InstanceStatus::UpToDate}}));
    EXPECT_EQ(load().instances(), storage.instances());
    EXPECT_EQ(storage.get_instance("Alpha"), (LocalInstance{alpha, InstanceStatus::Missing}));

    // The removal is awaited, as it may still be running when delete_instance returns.
    ASSERT_TRUE(eventually([&] { return !fs::exists(dirs.temp_dir() / "Alpha_1"); }));
    EXPECT_TRUE(fs::exists(earlier));
    EXPECT_EQ(read_all(outside / "keep"), "mine");
}

// "saves" mounted from another disk: deleting the instance removes the rest and leaves that folder
// whole, with a warning, where the instance's files went.
TEST_F(InstanceStorageTest, DeletingLeavesAFolderMountedInsideWhole) {
    InstanceStorage storage = with_stored({{entry("Alpha"), InstanceStatus::UpToDate}});
    const fs::path instance_dir = dirs.launcher_dir() / "instances/Alpha";
    fs::create_directories(instance_dir / "saves");
    write_all(instance_dir / "options.txt", "options");
    auto made_mount = test_support::ScopedMount::tmpfs(instance_dir / "saves");
    // The helper returns either the mount or the reason why it could not be made, for example
    // missing privileges. The reason is shown with the skipped test.
    if (auto* reason = std::get_if<std::string>(&made_mount)) GTEST_SKIP() << *reason;
    const auto mount = std::get<test_support::ScopedMount>(std::move(made_mount));
    // Written after mounting, since a file put there earlier would be hidden beneath the mount.
    write_all(instance_dir / "saves/level.dat", "world");

    LogCapture capture;
    storage.delete_instance("Alpha", dirs.config, runtime);
    const fs::path moved = dirs.temp_dir() / "Alpha_0";
    const std::vector<std::string> warning{"Leaving \"" + (moved / "saves").string() + "\" in place: it is on another file system"};
    // The warning and the removal of the other files are awaited separately, so the test does not
    // depend on which comes first.
    ASSERT_TRUE(eventually([&] { return capture.messages(Level::Warn) == warning; }));
    ASSERT_TRUE(eventually([&] { return !fs::exists(moved / "options.txt"); }));
    EXPECT_EQ(read_all(moved / "saves/level.dat"), "world");
    // Renaming a parent directory carries the mount along, so it is now found below the temporary
    // directory.
    EXPECT_EQ(mount.place(), moved / "saves");
    EXPECT_TRUE(capture.messages(Level::Error).empty());
    EXPECT_TRUE(storage.instances().empty());
}

// A temporary directory on a tmpfs (the default of several desktops) cannot take the folder by a
// rename: it waits beside it instead, on its own file system, and is removed there.
TEST_F(InstanceStorageTest, ATemporaryDirectoryOnAnotherFileSystemStillDeletes) {
    fs::create_directories(dirs.home / "tmp");
    auto made_mount = test_support::ScopedMount::tmpfs(dirs.home / "tmp");
    if (auto* reason = std::get_if<std::string>(&made_mount)) GTEST_SKIP() << *reason;
    const auto mount = std::get<test_support::ScopedMount>(std::move(made_mount));

    InstanceStorage storage = with_stored({{entry("Alpha"), InstanceStatus::UpToDate}});
    const fs::path instances = dirs.launcher_dir() / "instances";
    put(instances / "Alpha/options.txt", "options");
    put(instances / "Alpha/saves/world/level.dat", "world");

    LogCapture capture;
    storage.delete_instance("Alpha", dirs.config, runtime);
    EXPECT_FALSE(fs::exists(instances / "Alpha"));
    EXPECT_TRUE(storage.instances().empty());
    // The waiting folder lies in "instances" too, so this directory is empty only once the removal
    // has finished.
    ASSERT_TRUE(eventually([&] { return fs::is_empty(instances); }));
    EXPECT_TRUE(fs::is_empty(dirs.temp_dir()));
    EXPECT_TRUE(capture.messages(Level::Error).empty());
    EXPECT_TRUE(capture.messages(Level::Warn).empty());
}

// The player moved "instances" to another disk and linked it back: its folders are no mounts of
// their own, and a deletion removes them there.
TEST_F(InstanceStorageTest, InstancesLinkedToAnotherDiskAreDeletedThere) {
    fs::create_directories(dirs.home / "disk");
    auto made_mount = test_support::ScopedMount::tmpfs(dirs.home / "disk");
    if (auto* reason = std::get_if<std::string>(&made_mount)) GTEST_SKIP() << *reason;
    const auto mount = std::get<test_support::ScopedMount>(std::move(made_mount));
    fs::create_directories(dirs.launcher_dir());
    fs::create_directory_symlink(dirs.home / "disk", dirs.launcher_dir() / "instances");

    InstanceStorage storage = with_stored({{entry("Alpha"), InstanceStatus::UpToDate}});
    // Written by its real path. Seen through the link, it is the same folder as instances/Alpha.
    put(dirs.home / "disk/Alpha/options.txt", "options");
    LogCapture capture;
    storage.delete_instance("Alpha", dirs.config, runtime);
    EXPECT_FALSE(fs::exists(dirs.home / "disk/Alpha"));
    ASSERT_TRUE(eventually([&] { return fs::is_empty(dirs.home / "disk"); }));
    // The folder is on another file system than the launcher directory but on the same one as the
    // directory that holds it. A check against the launcher directory would wrongly leave it in
    // place with a warning.
    EXPECT_TRUE(capture.messages(Level::Warn).empty());
    EXPECT_TRUE(capture.messages(Level::Error).empty());
}

// An instance folder that is itself a mount point is the player's: it is neither moved nor emptied.
TEST_F(InstanceStorageTest, AnInstanceFolderThatIsAMountPointStays) {
    InstanceStorage storage = with_stored({{entry("Alpha"), InstanceStatus::UpToDate}});
    const fs::path instance_dir = dirs.launcher_dir() / "instances/Alpha";
    fs::create_directories(instance_dir);
    auto made_mount = test_support::ScopedMount::tmpfs(instance_dir);
    if (auto* reason = std::get_if<std::string>(&made_mount)) GTEST_SKIP() << *reason;
    const auto mount = std::get<test_support::ScopedMount>(std::move(made_mount));
    put(instance_dir / "saves/level.dat", "world");

    LogCapture capture;
    storage.delete_instance("Alpha", dirs.config, runtime);
    // Read without waiting, and with the original path: the mount point is recognised before
    // anything is moved.
    EXPECT_EQ(capture.messages(Level::Warn),
              std::vector<std::string>{"Leaving \"" + instance_dir.string() + "\" in place: it is on another file system"});
    EXPECT_EQ(read_all(instance_dir / "saves/level.dat"), "world");
    EXPECT_EQ(mount.place(), instance_dir);
    // The entry leaves the list although the folder stays.
    EXPECT_TRUE(storage.instances().empty());
    EXPECT_TRUE(capture.messages(Level::Error).empty());
}

// What a removal cut short by the program's end left beside the instance folders (its staging
// directory, marked as the launcher's) goes at the next load, whatever the stored list holds or
// lacks. Every other folder there is the player's, whatever it is called: one named like such a
// staging directory, a link, one that a live deletion holds.
TEST_F(InstanceStorageTest, LoadingRemovesOnlyWhatAnInterruptedRemovalMarkedAsItsOwn) {
    const fs::path instances = dirs.launcher_dir() / "instances";
    fs::create_directories(instances);
    put(dirs.home / "outside/keep", "mine");
    // Named like a staging directory but a link: neither the link's target nor the file in it may
    // be touched.
    fs::create_directory_symlink(dirs.home / "outside", instances / ".deleting-Ij56Kl");
    // Lives until the end of the test, so each load below meets a staging directory still in use.
    auto held = shared::files::StagingDir::create(instances, ".deleting-").value();
    put(held.path() / "instance/options.txt", "being deleted by a live launcher");
    // Two of these carry the prefix of a staging directory but were made as plain folders, so the
    // name alone must not be enough to remove them.
    const std::vector<fs::path> players{instances / ".deleting-abc123/saves/w/level.dat", instances / ".deleting-xyz/options.txt",
                                        instances / "Beta/options.txt"};
    for (const fs::path& file : players) put(file, "the player's");

    const std::vector<std::pair<const char*, std::optional<std::string>>> lists{
        {"a damaged list", "{ not an instance list"}, {"no list", std::nullopt}, {"a list naming none of them", "[]"}};
    for (const auto& [what, list] : lists) {
        SCOPED_TRACE(what);
        fs::path interrupted;
        {
            // The block ends the staging object before the load, which sets this directory apart
            // from the one still held above. The path is copied first because it is needed after
            // that.
            auto staging = shared::files::StagingDir::create(instances, ".deleting-").value();
            put(staging.path() / "instance/saves/w/level.dat", "deleted");
            interrupted = staging.path();
            staging.keep();  // as a launcher that ends before the removal does
        }
        // Does nothing where the file is absent, as in the round after the damaged list was moved
        // aside.
        fs::remove(file());
        if (list) write_all(file(), *list);

        LogCapture capture;
        const InstanceStorage storage = load();
        ASSERT_TRUE(eventually([&] { return !fs::exists(interrupted); }));
        const std::vector<std::string> infos = capture.messages(Level::Info);
        EXPECT_NE(std::find(infos.begin(), infos.end(), "Removing what an interrupted instance deletion left: \"" + interrupted.string() + "\""),
                  infos.end());
        // Checked after the interrupted directory is gone, when a removal that took too much would
        // have had its chance.
        for (const fs::path& file : players) EXPECT_EQ(read_all(file), "the player's") << file;
        EXPECT_EQ(read_all(held.path() / "instance/options.txt"), "being deleted by a live launcher");
        EXPECT_EQ(read_all(dirs.home / "outside/keep"), "mine");
    }
}

// Below "instances" the name ".." would lead to the launcher directory itself, and moving that
// would take every instance and the list with it. The folder step is refused with one error, while
// the entry still leaves the list.
TEST_F(InstanceStorageTest, ANameThatIsNotOnePathComponentMovesNothing) {
    InstanceStorage storage = with_stored({{entry(".."), InstanceStatus::UpToDate}});
    fs::create_directories(dirs.launcher_dir() / "instances");
    LogCapture capture;
    storage.delete_instance("..", dirs.config, runtime);
    EXPECT_EQ(capture.messages(Level::Error).size(), 1U);
    EXPECT_TRUE(fs::exists(dirs.launcher_dir() / "instances"));
    EXPECT_TRUE(storage.instances().empty());
}

}  // namespace
}  // namespace launcher::version
