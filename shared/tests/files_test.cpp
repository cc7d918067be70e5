/*
 * Checks the three jobs of the file helpers: hashing files to decide what has to be downloaded,
 * listing what lies below a path with or without following links, and removing trees without
 * touching what links or mounts lead to. The tests work mainly on real files in a temporary
 * directory. For the download checks a recording progress object shows how many files were hashed.
 * The mount tests and the ones run as another user skip themselves where the machine cannot
 * provide the mount or the user.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

#include "files/files.hpp"
#include "files/remove_tree.hpp"
#include "logs/logs.hpp"
#include "support/recording_progress.hpp"
#include "support/scoped_mount.hpp"
#include "support/temp_dir.hpp"
#include "support/unprivileged_user.hpp"

namespace shared::files {
namespace {

namespace fs = std::filesystem;
using test_support::counted_calls;
using test_support::RecordingProgress;
using test_support::TempDir;
using test_support::write_all;

constexpr std::string_view kAbcSha1 = "a9993e364706816aba3e25717850c26c9cd0d89d";
// The same digest in upper-case letters, to show that get_download_entries compares text and not
// values.
constexpr std::string_view kAbcSha1Upper = "A9993E364706816ABA3E25717850C26C9CD0D89D";
constexpr std::string_view kEmptySha1 = "da39a3ee5e6b4b0d3255bfef95601890afd80709";

// The order of a listing is not relied on, so both sides of a comparison pass through here. Taking
// the vector by value lets a call's result or a braced list be sorted directly.
std::vector<fs::path> sorted(std::vector<fs::path> paths) {
    std::sort(paths.begin(), paths.end());
    return paths;
}

TEST(HashFile, GivesTheLowerCaseHexDigest) {
    TempDir dir;
    struct Case {
        std::string content;
        std::string_view sha1;
    };
    const Case cases[] = {
        {"", kEmptySha1},
        {"abc", kAbcSha1},
        {std::string(1000000, 'a'), "34aa973cd4c4daa4f61eeb2bdbad27316534016f"},  // many read pieces
    };
    for (const auto& c : cases) {
        write_all(dir / "file", c.content);
        const auto digest = hash_file(dir / "file");
        ASSERT_TRUE(digest.ok()) << digest.error().full_description();
        EXPECT_EQ(*digest, c.sha1);
    }
}

TEST(HashFile, AMissingFileIsTheSystemsError) {
    TempDir dir;
    const auto digest = hash_file(dir / "missing");
    ASSERT_FALSE(digest.ok());
    EXPECT_EQ(digest.error().system_code(), std::error_code(ENOENT, std::generic_category()));
    // The description is the system's text alone: hash_file adds neither the path nor a context.
    EXPECT_EQ(digest.error().full_description(), std::error_code(ENOENT, std::generic_category()).message());
}

class GetDownloadEntriesTest : public ::testing::Test {
protected:
    Result<std::vector<DownloadEntry>> check(std::vector<CheckEntry> entries) {
        return get_download_entries(runtime_.context(), std::move(entries), progress_);
    }
    // Without a URL of its own, an entry gets one ending in its name, so the tests can tell from
    // the URL which entry was chosen.
    CheckEntry entry(std::string name, std::optional<std::string_view> sha1, std::string url = "") {
        if (url.empty()) url = "http://host/" + name;
        // A string_view turns into a string only explicitly, so the optional is rebuilt by hand
        // and an absent digest stays absent.
        return {std::move(url), dir_ / name, sha1 ? std::optional<std::string>(*sha1) : std::nullopt};
    }

    TempDir dir_;
    runtime::Runtime runtime_{"test"};
    RecordingProgress progress_;
};

TEST_F(GetDownloadEntriesTest, FetchesWhatIsMissingOrDiffers) {
    for (const char* name : {"same", "differs", "upper", "no_digest"}) write_all(dir_ / name, "abc");
    fs::create_directory(dir_ / "dir");
    // Same length as "abc", so only the content can tell the two apart.
    write_all(dir_ / "differs", "abd");

    const auto downloads = check({
        entry("same", kAbcSha1),
        entry("differs", kAbcSha1),
        entry("upper", kAbcSha1Upper),         // compared byte for byte, so fetched every time
        entry("missing", kAbcSha1),
        entry("no_digest", std::nullopt),      // an existing file without a digest is kept
        entry("missing_no_digest", std::nullopt),
        entry("dir", kAbcSha1),                // a directory counts as missing
    });
    ASSERT_TRUE(downloads.ok()) << downloads.error().full_description();

    std::map<std::string, std::string> fetched;  // file name -> URL
    for (const DownloadEntry& d : *downloads) {
        EXPECT_TRUE(fetched.emplace(d.path.filename().string(), d.url).second) << "two entries for " << d.path;
    }
    const std::map<std::string, std::string> expected = {
        {"differs", "http://host/differs"}, {"upper", "http://host/upper"}, {"missing", "http://host/missing"},
        {"missing_no_digest", "http://host/missing_no_digest"}, {"dir", "http://host/dir"},
    };
    EXPECT_EQ(fetched, expected);
    // The expected digest travels with the download so that the engine can check what arrives.
    const auto upper = std::find_if(downloads->begin(), downloads->end(), [](const auto& d) { return d.path.filename() == "upper"; });
    EXPECT_EQ(upper->sha1, std::string(kAbcSha1Upper));
    // The three existing files with a digest are hashed.
    EXPECT_EQ(progress_.calls(), counted_calls(3, {"finish"}));
}

TEST_F(GetDownloadEntriesTest, OfTwoEntriesForOnePathTheLaterDecidesBeforeAnythingIsChecked) {
    struct Case {
        const char* name;
        std::optional<std::string_view> earlier;  // the two entries' digests; the file holds "abc"
        std::optional<std::string_view> later;
        bool fetched;  // from the later entry's URL
    };
    // Only the later digest matters. In the first row the earlier one would force a download, yet
    // the later matches "abc" and the file stays; in the third it is the other way round. The
    // entry "other" has no file, so its download is expected in each row.
    const Case cases[] = {
        {"the later matches the file", kEmptySha1, kAbcSha1, false},
        {"the later has no digest, so the file stays", kEmptySha1, std::nullopt, false},
        {"the earlier matches, the later does not", kAbcSha1, kEmptySha1, true},
        {"neither matches", kEmptySha1, kEmptySha1, true},
        {"both match", kAbcSha1, kAbcSha1, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        write_all(dir_ / "shared.jar", "abc");
        RecordingProgress progress;
        const auto downloads = get_download_entries(runtime_.context(),
                                                    {entry("shared.jar", c.earlier, "http://host/library"), entry("other", kAbcSha1),
                                                     entry("shared.jar", c.later, "http://host/include")},
                                                    progress);
        ASSERT_TRUE(downloads.ok()) << downloads.error().full_description();
        std::vector<std::string> urls;
        for (const DownloadEntry& d : *downloads) urls.push_back(d.url);
        // The path keeps the place of its first entry.
        const std::vector<std::string> expected =
            c.fetched ? std::vector<std::string>{"http://host/include", "http://host/other"} : std::vector<std::string>{"http://host/other"};
        EXPECT_EQ(urls, expected);
        // Two entries for one path lead to at most one hash, and to none when the later has no
        // digest.
        EXPECT_EQ(progress.calls(), counted_calls(c.later ? 1 : 0, {"finish"}));
    }
}

TEST_F(GetDownloadEntriesTest, AnEmptyListHashesNothing) {
    const auto downloads = check({});
    ASSERT_TRUE(downloads.ok());
    EXPECT_TRUE(downloads->empty());
    // Even with no work the length is announced and finish is called.
    EXPECT_EQ(progress_.calls(), (std::vector<std::string>{"set_length(0)", "finish"}));
}

TEST_F(GetDownloadEntriesTest, AHashingErrorEndsTheCheck) {
    // A regular file that cannot be read from its start (tests run as root, so permissions would
    // not stop a read).
    const auto downloads = check({CheckEntry{"http://host/x", "/proc/self/mem", std::string(kAbcSha1)}, entry("missing", kAbcSha1)});
    ASSERT_FALSE(downloads.ok());
    EXPECT_EQ(downloads.error().system_code(), std::error_code(EIO, std::generic_category()));
    // The length counts only the existing file. No step is recorded for the failed hash, but
    // finish is still called on the way out.
    EXPECT_EQ(progress_.calls(), (std::vector<std::string>{"set_length(1)", "finish"}));
}

class FileListingTest : public ::testing::Test {
protected:
    TempDir dir_;
};

TEST_F(FileListingTest, ListsEveryFileBelowAPath) {
    fs::create_directories(dir_ / "tree/a/b");
    fs::create_directories(dir_ / "tree/empty");
    write_all(dir_ / "tree/top.txt", "1");
    write_all(dir_ / "tree/a/one.jar", "2");
    write_all(dir_ / "tree/a/b/two.jar", "3");

    // Only files are listed, so tree/empty leaves no trace. A file as the start gives itself, and
    // a missing start gives an empty list and no error.
    EXPECT_EQ(sorted(get_files_in_dir(dir_ / "tree").value()),
              sorted({dir_ / "tree/top.txt", dir_ / "tree/a/one.jar", dir_ / "tree/a/b/two.jar"}));
    EXPECT_EQ(get_files_in_dir(dir_ / "tree/top.txt").value(), std::vector<fs::path>{dir_ / "tree/top.txt"});
    EXPECT_TRUE(get_files_in_dir(dir_ / "missing").value().empty());
    EXPECT_TRUE(get_files_in_dir(dir_ / "tree/empty").value().empty());

    // Ignoring a directory drops everything beneath it, so one.jar and two.jar both go.
    EXPECT_EQ(get_files_ignore_paths(dir_ / "tree", {dir_ / "tree/a"}).value(), std::vector<fs::path>{dir_ / "tree/top.txt"});
    EXPECT_EQ(sorted(get_files_ignore_paths(dir_ / "tree", {dir_ / "tree/a/b/two.jar", dir_ / "tree"}).value()),
              sorted({dir_ / "tree/top.txt", dir_ / "tree/a/one.jar"}));  // the start itself is never compared
}

TEST_F(FileListingTest, FollowsLinksButNotBackIntoTheWalk) {
    fs::create_directories(dir_ / "tree/sub");
    fs::create_directories(dir_ / "elsewhere");
    write_all(dir_ / "tree/sub/file", "1");
    write_all(dir_ / "elsewhere/linked", "2");
    // Leads back to an ancestor; entering it would list the same files again under ever longer
    // paths.
    fs::create_directory_symlink(dir_ / "tree", dir_ / "tree/sub/loop");
    fs::create_directory_symlink(dir_ / "elsewhere", dir_ / "tree/other");
    fs::create_symlink(dir_ / "nowhere", dir_ / "tree/dangling.jar");  // leads to nothing: no file

    // What a link leads to is listed under the path through the link, tree/other/linked, and not
    // under its real place.
    EXPECT_EQ(sorted(get_files_in_dir(dir_ / "tree").value()), sorted({dir_ / "tree/sub/file", dir_ / "tree/other/linked"}));

    // An entry that cannot be looked at ends the listing with the system's error: a partial list
    // would pass for the whole tree.
    fs::create_symlink("loop.jar", dir_ / "tree/sub/loop.jar");
    const auto listed = get_files_in_dir(dir_ / "tree");
    ASSERT_FALSE(listed.ok());
    EXPECT_EQ(listed.error().system_code(), std::make_error_code(std::errc::too_many_symbolic_link_levels));
}

TEST_F(FileListingTest, WithoutFollowingLinksListsTheLinksThemselves) {
    fs::create_directories(dir_ / "tree/sub/skipped");
    fs::create_directories(dir_ / "elsewhere");
    write_all(dir_ / "tree/sub/file", "1");
    write_all(dir_ / "tree/sub/skipped/file", "2");
    write_all(dir_ / "elsewhere/linked", "3");
    fs::create_directory_symlink(dir_ / "elsewhere", dir_ / "tree/dir_link");
    fs::create_symlink(dir_ / "elsewhere/linked", dir_ / "tree/file_link");
    fs::create_symlink(dir_ / "nowhere", dir_ / "tree/dangling");

    // Links appear as entries in their own right, whether they lead to a directory, a file or
    // nothing. elsewhere/linked is absent because dir_link is not entered, and the ignored
    // directory takes its file with it.
    EXPECT_EQ(sorted(get_entries_no_follow(dir_ / "tree", {dir_ / "tree/sub/skipped"}).value()),
              sorted({dir_ / "tree/sub/file", dir_ / "tree/dir_link", dir_ / "tree/file_link", dir_ / "tree/dangling"}));
    // The rule holds for the start too: a link given as the start is the one entry.
    EXPECT_EQ(get_entries_no_follow(dir_ / "tree/dir_link", {}).value(), std::vector<fs::path>{dir_ / "tree/dir_link"});
    EXPECT_TRUE(get_entries_no_follow(dir_ / "missing", {}).value().empty());
}

// "link/" stands for the link's target: the link goes, what it points to stays whole.
TEST(RemoveFileOrDir, ATrailingSeparatorRemovesTheLinkNotItsTargetsContents) {
    TempDir dir;
    fs::create_directories(dir / "target/inner");
    write_all(dir / "target/inner/file", "x");
    fs::create_directories(dir / "plain/inner");
    // The link is made anew in each round because the round before removed it.
    for (const std::string name : {"link/", "link//"}) {
        fs::create_directory_symlink(dir / "target", dir / "link");
        EXPECT_TRUE(remove_file_or_dir(dir / name).ok()) << name;
        EXPECT_FALSE(fs::exists(fs::symlink_status(dir / "link"))) << name;
        EXPECT_TRUE(fs::exists(dir / "target/inner/file")) << name;
    }
    EXPECT_TRUE(remove_file_or_dir(dir / "plain/").ok());
    EXPECT_FALSE(fs::exists(dir / "plain"));
}

TEST(RemoveFileOrDir, RemovesWhatStandsThereButNeverALinksTarget) {
    TempDir dir;
    fs::create_directories(dir / "tree/deep");
    write_all(dir / "tree/deep/file", "x");
    write_all(dir / "file", "x");
    fs::create_directory(dir / "kept_dir");
    write_all(dir / "kept_file", "x");
    fs::create_directory_symlink(dir / "kept_dir", dir / "dir_link");
    fs::create_symlink(dir / "kept_file", dir / "file_link");
    fs::create_symlink(dir / "missing", dir / "dangling_link");

    // The last name never existed: removing nothing counts as success.
    for (const char* name : {"tree", "file", "dir_link", "file_link", "dangling_link", "nothing"}) {
        EXPECT_TRUE(remove_file_or_dir(dir / name).ok()) << name;
        // symlink_status looks at the entry itself. Following links, a dangling link would pass
        // for removed while it still stood there.
        EXPECT_FALSE(fs::exists(fs::symlink_status(dir / name))) << name;
    }
    EXPECT_TRUE(fs::is_directory(dir / "kept_dir"));
    EXPECT_TRUE(fs::is_regular_file(dir / "kept_file"));
}

// A folder the player mounted inside a tree (another disk, or a folder bound from elsewhere on the
// same one) is the player's: neither the listing for a delete pass nor a removal goes into it.
TEST(MountsInsideATree, AreNeitherListedNorRemoved) {
    // Both kinds are needed: a tmpfs has a device number of its own, while a bind mount from the
    // same file system shares the tree's, so comparing device numbers alone would miss it.
    const std::string_view kinds[] = {"tmpfs", "bind"};
    for (const std::string_view kind : kinds) {
        SCOPED_TRACE(kind);
        TempDir dir;
        fs::create_directories(dir / "tree/a/mounted");
        fs::create_directories(dir / "tree/b");
        fs::create_directories(dir / "elsewhere");
        write_all(dir / "tree/a/sibling", "x");
        write_all(dir / "tree/b/file", "x");
        auto made = kind == "tmpfs" ? test_support::ScopedMount::tmpfs(dir / "tree/a/mounted")
                                    : test_support::ScopedMount::bind(dir / "elsewhere", dir / "tree/a/mounted");
        // The variant holds either the mount or the reason it could not be made. The skip leaves
        // the whole test, remaining kinds included.
        if (auto* reason = std::get_if<std::string>(&made)) GTEST_SKIP() << *reason;
        const auto mount = std::get<test_support::ScopedMount>(std::move(made));
        // Written after mounting, so that it lands in the mounted folder and not in the directory
        // hidden beneath.
        write_all(dir / "tree/a/mounted/world", "the player's own");
        const std::string warning = "Leaving \"" + (dir / "tree/a/mounted").string() + "\" in place: it is on another file system";

        logs::LogCapture log;
        EXPECT_EQ(sorted(get_entries_no_follow(dir / "tree", {}).value()), sorted({dir / "tree/a/sibling", dir / "tree/b/file"}));
        EXPECT_EQ(log.messages(logs::Level::Warn), std::vector<std::string>{warning});

        // Leaving a mount behind is no failure. tree and tree/a must stay to hold it, while
        // sibling and b go.
        const Status removed = remove_file_or_dir(dir / "tree");
        EXPECT_TRUE(removed.ok()) << removed.error().full_description();
        // One warning comes from the listing and one from the removal, as the same capture covers
        // both.
        EXPECT_EQ(log.messages(logs::Level::Warn), (std::vector<std::string>{warning, warning}));
        EXPECT_EQ(test_support::read_all(dir / "tree/a/mounted/world"), "the player's own");
        EXPECT_FALSE(fs::exists(dir / "tree/a/sibling"));
        EXPECT_FALSE(fs::exists(dir / "tree/b"));
    }
}

// A mount at the tree's own path is no different: its files stay, with the warning.
TEST(MountsInsideATree, AtTheTreesOwnPathKeepEverything) {
    const std::string_view kinds[] = {"tmpfs", "bind"};
    for (const std::string_view kind : kinds) {
        SCOPED_TRACE(kind);
        TempDir dir;
        fs::create_directories(dir / "tree");
        fs::create_directories(dir / "elsewhere");
        auto made = kind == "tmpfs" ? test_support::ScopedMount::tmpfs(dir / "tree") : test_support::ScopedMount::bind(dir / "elsewhere", dir / "tree");
        if (auto* reason = std::get_if<std::string>(&made)) GTEST_SKIP() << *reason;
        const auto mount = std::get<test_support::ScopedMount>(std::move(made));
        // Made after the mount, as anything put into tree earlier would be hidden by it.
        fs::create_directories(dir / "tree/saves");
        write_all(dir / "tree/saves/world", "the player's own");

        logs::LogCapture log;
        // The start itself has to be checked for being a mount; checking only the entries found
        // inside it would empty it.
        const Status removed = remove_file_or_dir(dir / "tree");
        EXPECT_TRUE(removed.ok()) << removed.error().full_description();
        EXPECT_EQ(log.messages(logs::Level::Warn),
                  std::vector<std::string>{"Leaving \"" + (dir / "tree").string() + "\" in place: it is on another file system"});
        EXPECT_EQ(test_support::read_all(dir / "tree/saves/world"), "the player's own");
    }
}

// Root ignores the bits of directories: these run as another user where the machine allows.
class FilesAsUser : public ::testing::Test {
protected:
    // A skip in SetUp keeps the test body from running, so the bodies may use user_ without
    // checking it.
    void SetUp() override {
        auto found = test_support::UnprivilegedUser::find();
        if (auto* reason = std::get_if<std::string>(&found)) GTEST_SKIP() << *reason;
        user_.emplace(std::get<test_support::UnprivilegedUser>(std::move(found)));
        write_all(dir_ / "report.txt", "");
    }

    // What `body` reports, run as the user. The test's directory must be the user's (`user_->take`).
    std::string as_user(const std::function<std::string()>& body) {
        const fs::path report = dir_ / "report.txt";
        const int status = user_->run([&] {
            write_all(report, body());
            return 0;
        });
        EXPECT_EQ(status, 0);
        return test_support::read_all(report);
    }
    // remove_file_or_dir(path) as the user; its error's text, or "ok".
    std::string remove_as_user(const fs::path& path) {
        return as_user([&] {
            const Status removed = remove_file_or_dir(path);
            return removed ? std::string("ok") : removed.error().full_description();
        });
    }

    TempDir dir_;
    std::optional<test_support::UnprivilegedUser> user_;
};

TEST_F(FilesAsUser, OpensReadOnlyDirectoriesToTheirOwnerButNeverThroughALink) {
    fs::create_directories(dir_ / "tree/read_only/inner");
    write_all(dir_ / "tree/read_only/inner/file", "x");
    fs::create_directories(dir_ / "tree/unreadable");
    write_all(dir_ / "tree/unreadable/file", "x");
    fs::create_directories(dir_ / "tree/no_search");
    write_all(dir_ / "tree/no_search/file", "x");
    fs::create_directories(dir_ / "outside");
    write_all(dir_ / "outside/file", "x");
    // A trap within the read-only directory: opening up modes through this link would change
    // outside, whose mode and file are checked at the end.
    fs::create_directory_symlink(dir_ / "outside", dir_ / "tree/read_only/link");
    // Modes come last, since an owner without root's rights could not add files to these
    // directories afterwards. Those inside the tree block removal in different ways: 0555 forbids
    // unlinking entries, 0 also hides the names, and 0600 shows the names but lets none of them be
    // reached.
    fs::permissions(dir_ / "outside", fs::perms(0555));
    fs::permissions(dir_ / "tree/read_only/inner", fs::perms(0555));
    fs::permissions(dir_ / "tree/read_only", fs::perms(0555));
    fs::permissions(dir_ / "tree/unreadable", fs::perms(0));
    fs::permissions(dir_ / "tree/no_search", fs::perms(0600));
    fs::permissions(dir_ / "tree", fs::perms(0555));
    user_->take(dir_.path());

    EXPECT_EQ(remove_as_user(dir_ / "tree"), "ok");

    EXPECT_FALSE(fs::exists(fs::symlink_status(dir_ / "tree")));
    EXPECT_EQ(fs::status(dir_ / "outside").permissions(), fs::perms(0555));
    EXPECT_TRUE(fs::exists(dir_ / "outside/file"));
}

TEST_F(FilesAsUser, ATreeThatCannotGoNamesItselfAndTheEntryThatStayed) {
    if (::geteuid() != 0) GTEST_SKIP() << "needs a directory of another user inside the tree: the tests do not run as root";
    fs::create_directories(dir_ / "tree/theirs");
    write_all(dir_ / "tree/theirs/file", "x");
    write_all(dir_ / "tree/mine", "x");
    user_->take(dir_.path());
    // Done after take, so that theirs ends up root's. The user can then neither unlink the file in
    // it nor change the directory's mode, as only the owner or root may.
    ASSERT_EQ(::lchown((dir_ / "tree/theirs").c_str(), 0, 0), 0);  // root's

    const std::string failure = remove_as_user(dir_ / "tree");

    // The error names both ends: the tree that was asked for and the very entry that stayed, with
    // the system's reason.
    EXPECT_NE(failure.find("Failed to remove \"" + (dir_ / "tree").string() + "\""), std::string::npos) << failure;
    EXPECT_NE(failure.find("\"" + (dir_ / "tree/theirs/file").string() + "\": Permission denied"), std::string::npos) << failure;
    EXPECT_TRUE(fs::exists(dir_ / "tree/theirs/file"));
}

// The delete pass's walk never takes a listing it could not make for an empty one: a start that
// cannot be looked at (under a directory without search permission) or a directory that cannot be
// listed fails with the system's error. An entry that cannot be looked at is skipped.
TEST_F(FilesAsUser, AWalkWithoutFollowingLinksFailsWhereItCannotList) {
    fs::create_directories(dir_ / "hidden/mods");
    write_all(dir_ / "hidden/mods/stray.jar", "x");
    fs::create_directories(dir_ / "tree/closed");
    fs::create_directories(dir_ / "tree/opaque");
    write_all(dir_ / "tree/opaque/file", "x");
    write_all(dir_ / "tree/file", "x");
    user_->take(dir_.path());
    // Without search permission on hidden, mods cannot even be looked at, which must not pass for
    // a missing start and its empty list.
    fs::permissions(dir_ / "hidden", fs::perms(0600));
    fs::permissions(dir_ / "tree/opaque", fs::perms(0600));  // its names can be read, its entries not looked at
    // Packs a listing into one string for as_user: "ok" followed by paths relative to dir_, or the
    // error's text.
    const auto list = [&](const fs::path& path) {
        return as_user([&] {
            const auto listed = get_entries_no_follow(path, {});
            if (!listed) return listed.error().full_description();
            std::string names = "ok";
            for (const fs::path& entry : *listed) names += " " + entry.lexically_relative(dir_.path()).string();
            return names;
        });
    };
    const std::string hidden = list(dir_ / "hidden/mods");
    EXPECT_NE(hidden.find("Permission denied"), std::string::npos) << hidden;
    // closed is still readable and empty, so it adds nothing; the file in opaque is skipped
    // because it cannot be looked at.
    EXPECT_EQ(list(dir_ / "tree"), "ok tree/file");

    // closed holds nothing, so a walk that swallowed the error would give the same "ok tree/file"
    // as before.
    fs::permissions(dir_ / "tree/closed", fs::perms(0));
    const std::string closed = list(dir_ / "tree");
    EXPECT_NE(closed.find("Permission denied"), std::string::npos) << closed;
}

}  // namespace
}  // namespace shared::files
