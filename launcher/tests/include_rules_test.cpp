/*
 * Checks how include rules turn a version's file list into work on an instance directory.
 * get_objects_entries takes the rules in order, removes unlisted files where a rule allows it and
 * returns entries for the files to be checked; mark_download_complete then leaves a marker that
 * lets a plain rule be skipped next time. The tests stage a directory with put, make these calls
 * through the fixture's entries and mark, and compare the returned targets, the files left on disk
 * and, for links and mounts, the logged warnings. Removal happens inside the first call, before
 * its entries come back.
 */
#include "version/include_rules.hpp"

#include <gtest/gtest.h>

#include "logs/logs.hpp"
#include "support/scoped_mount.hpp"
#include "support/sha1_of.hpp"
#include "support/temp_dir.hpp"

namespace launcher::version {
namespace {

namespace fs = std::filesystem;
using shared::files::CheckEntry;
using shared::version::ExtraVersionMetadata;
using shared::version::Include;
using shared::version::Object;
using test_support::read_all;
using test_support::sha1_of;

// Files on disk get their name as content, so an object's digest is that of its name.
Object object(const std::string& path) { return Object{path, sha1_of(fs::path(path).filename().string()), "https://files/" + path}; }

struct IncludeRulesTest : ::testing::Test {
    test_support::TempDir temp;
    shared::runtime::Runtime runtime{"include-rules-test"};

    fs::path instance_dir(const std::string& name) {
        fs::create_directories(temp / name);
        return temp / name;
    }
    // Creates missing parents and writes the file's own name into it, which is the content whose
    // digest object() expects; a file made here therefore matches its rule.
    static void put(const fs::path& path) {
        fs::create_directories(path.parent_path());
        test_support::write_all(path, path.filename().string());
    }
    shared::Result<std::vector<CheckEntry>> entries(const fs::path& instance, std::vector<Include> rules, bool force = false) {
        return get_objects_entries(instance, ExtraVersionMetadata{.include = std::move(rules)}, force, runtime.context());
    }
    shared::Status mark(const fs::path& instance, std::vector<Include> rules) {
        CompleteVersionMetadata metadata;
        metadata.extra = ExtraVersionMetadata{.include = std::move(rules)};
        return mark_download_complete(metadata, instance, runtime.context());
    }
    // The entries' targets relative to the instance directory, in order.
    static std::vector<std::string> targets(const std::vector<CheckEntry>& made, const fs::path& instance) {
        std::vector<std::string> relative;
        for (const CheckEntry& entry : made) relative.push_back(entry.path.lexically_relative(instance).string());
        return relative;
    }
};

// The table shows three decisions. Unlisted files go when overwrite and delete_extra are both set,
// or when force is. Entries hold the whole list under overwrite or force, otherwise just the
// missing files, and none when a marker stands and the rule is not recursive. A marker is written
// for rules with neither overwrite nor recursive; one that stands already goes in the delete pass,
// like an unlisted file.
TEST_F(IncludeRulesTest, TheSwitchesDecideTheDeletePassTheChecksAndTheMarker) {
    struct Case {
        const char* name;
        bool overwrite, delete_extra, recursive, force, marked;
        std::vector<std::string> entries;
        bool extra_kept;        // the unlisted file after the call
        bool marker_kept;       // the marker after the call
        bool marker_written;    // the marker after mark_download_complete
    };
    const std::vector<std::string> all{"config/kept.txt", "config/changed.txt", "config/missing.txt"};
    const std::vector<std::string> missing{"config/missing.txt"};
    // Take "forced, marked": force overrides the marker, so the list is returned in full; the
    // delete pass takes extra.txt and the old marker; the rule itself has no switch set, so
    // mark_download_complete writes a new one. With recursive added, that last step is left out.
    const std::vector<Case> cases{
        {"none, marked", false, false, false, false, true, {}, true, true, true},
        {"none", false, false, false, false, false, missing, true, false, true},
        {"delete_extra alone", false, true, false, false, false, missing, true, false, true},
        {"recursive", false, false, true, false, false, missing, true, false, false},
        {"recursive, marked", false, false, true, false, true, missing, true, true, true},
        {"overwrite", true, false, false, false, false, all, true, false, false},
        {"overwrite, marked", true, false, false, false, true, all, true, true, true},
        {"overwrite and delete_extra, marked", true, true, false, false, true, all, false, false, false},
        {"all three, marked", true, true, true, false, true, all, false, false, false},
        {"forced, marked", false, false, false, true, true, all, false, false, true},
        {"forced recursive, marked", false, false, true, true, true, all, false, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path instance = instance_dir(c.name);
        put(instance / "config/kept.txt");
        put(instance / "config/changed.txt");
        // Its digest no longer fits. Without overwrite or force the file is still not entered,
        // since such a rule asks whether a file exists, and the player's change is kept.
        test_support::write_all(instance / "config/changed.txt", "changed by the player");
        put(instance / "config/extra.txt");
        if (c.marked) test_support::write_all(instance / "config" / kDownloadCompleteMarker, "");
        const Include rule{.path = "config",
                           .overwrite = c.overwrite,
                           .delete_extra = c.delete_extra,
                           .recursive = c.recursive,
                           .objects = {object("config/kept.txt"), object("config/changed.txt"), object("config/missing.txt")}};

        const auto made = entries(instance, {rule}, c.force);
        ASSERT_TRUE(made.ok()) << made.error().full_description();
        EXPECT_EQ(targets(*made, instance), c.entries);
        for (const CheckEntry& entry : *made) EXPECT_EQ(entry.sha1, sha1_of(entry.path.filename().string()));
        EXPECT_EQ(fs::exists(instance / "config/extra.txt"), c.extra_kept);
        EXPECT_TRUE(fs::exists(instance / "config/changed.txt"));  // a listed file is never deleted
        EXPECT_EQ(fs::exists(instance / "config" / kDownloadCompleteMarker), c.marker_kept);
        // No download has taken place and config/missing.txt is still absent, yet the marker can
        // be written: mark_download_complete does not look for the objects, so it must be called
        // after the downloads have succeeded.
        ASSERT_TRUE(mark(instance, {rule}).ok());
        EXPECT_EQ(fs::exists(instance / "config" / kDownloadCompleteMarker), c.marker_written);
    }
}

TEST_F(IncludeRulesTest, EarlierAndLaterRulesProtectOnlyWhatCameBefore) {
    const Include mods{.path = "mods", .objects = {object("mods/a.jar")}};
    const Include sub{.path = "mods/sub", .objects = {object("mods/sub/b.jar")}};
    const auto stage = [&](const std::string& name) {
        const fs::path instance = instance_dir(name);
        for (const char* file : {"mods/a.jar", "mods/d.jar", "mods/sub/b.jar", "mods/sub/c.jar"}) put(instance / file);
        return instance;
    };

    // The outer rule's pass does not know the inner rule's object: deleted, then entered again.
    const fs::path outer_first = stage("outer first");
    const auto made = entries(outer_first, {mods, sub});
    ASSERT_TRUE(made.ok());
    EXPECT_EQ(targets(*made, outer_first), (std::vector<std::string>{"mods/a.jar", "mods/sub/b.jar"}));
    EXPECT_TRUE(fs::exists(outer_first / "mods/a.jar"));
    for (const char* gone : {"mods/d.jar", "mods/sub/b.jar", "mods/sub/c.jar"}) EXPECT_FALSE(fs::exists(outer_first / gone)) << gone;

    // The later outer rule leaves the earlier inner rule's object alone.
    const fs::path inner_first = stage("inner first");
    // The inner rule removes c.jar; the outer one then removes d.jar and spares b.jar, which the
    // inner rule has already listed.
    ASSERT_TRUE(entries(inner_first, {sub, mods}).ok());
    EXPECT_TRUE(fs::exists(inner_first / "mods/a.jar"));
    EXPECT_TRUE(fs::exists(inner_first / "mods/sub/b.jar"));
    EXPECT_FALSE(fs::exists(inner_first / "mods/sub/c.jar"));
    EXPECT_FALSE(fs::exists(inner_first / "mods/d.jar"));

    // A rule skipped for its marker still protects its objects from later rules.
    const fs::path skipped = instance_dir("skipped");
    put(skipped / "config/options.txt");
    put(skipped / "config/stray.txt");
    test_support::write_all(skipped / "config" / kDownloadCompleteMarker, "");
    const Include config{.path = "config", .overwrite = false, .objects = {object("config/options.txt")}};
    // An empty path means the whole instance directory, and with no objects this rule by itself
    // would clear out the files staged here.
    const Include everything{.path = "", .objects = {}};
    const auto after_skip = entries(skipped, {config, everything});
    ASSERT_TRUE(after_skip.ok());
    EXPECT_TRUE(after_skip->empty());
    EXPECT_TRUE(fs::exists(skipped / "config/options.txt"));
    EXPECT_FALSE(fs::exists(skipped / "config/stray.txt"));
}

// On disk the files are cfg/opts.txt and cfg/x.txt. Compared as written, "cfg/./opts.txt" would
// match neither, and the delete pass would remove files that the rule lists. "cfg/sub/../x.txt"
// becomes cfg/x.txt although cfg/sub does not exist, as the path is worked out from its text.
TEST_F(IncludeRulesTest, PathsAreComparedLexicallyNormalised) {
    const fs::path instance = instance_dir("normal");
    put(instance / "cfg/opts.txt");
    put(instance / "cfg/x.txt");
    const Include rule{.path = "./cfg/", .objects = {object("cfg/./opts.txt"), object("cfg/sub/../x.txt")}};
    const auto made = entries(instance, {rule});
    ASSERT_TRUE(made.ok());
    EXPECT_EQ(targets(*made, instance), (std::vector<std::string>{"cfg/opts.txt", "cfg/x.txt"}));
    EXPECT_EQ(read_all(instance / "cfg/opts.txt"), "opts.txt");
    EXPECT_EQ(read_all(instance / "cfg/x.txt"), "x.txt");
}

TEST_F(IncludeRulesTest, EveryPathIsCheckedBeforeAnythingIsRemoved) {
    struct Case {
        std::string rule_path;
        std::string object_path;
    };
    // Judged after normalising: "a/../../b" becomes "../b" and leaves the instance, while "." and
    // "config/.." name the instance directory itself, which is no place for a file. The last path
    // gives its length of 11, because a plain literal would end at the zero byte as "ok".
    const std::vector<Case> cases{
        {"/etc", "config/a"},          {"..", "config/a"},       {"a/../../b", "config/a"}, {"config", "/etc/passwd"},
        {"config", "config/../../x"},  {"config", "."},          {"config", "config/.."},   {"config", std::string("ok\0/../../x", 11)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.rule_path + " " + c.object_path);
        const fs::path instance = instance_dir("refused");
        // The first rule is valid and would delete this file. It survives because the second
        // rule's path is refused before the first rule is carried out.
        put(instance / "first/extra.txt");
        const Include first{.path = "first", .objects = {}};
        const Include refused{.path = c.rule_path, .objects = {Object{c.object_path, "00", "https://files/x"}}};
        const auto made = entries(instance, {first, refused});
        ASSERT_FALSE(made.ok());
        EXPECT_TRUE(made.error().is(IncludeRuleError::PathOutsideInstance)) << made.error().full_description();
        EXPECT_TRUE(fs::exists(instance / "first/extra.txt"));
    }
}

TEST_F(IncludeRulesTest, TheDeletePassNeverReachesOutsideThroughALink) {
    const fs::path outside = instance_dir("outside");
    put(outside / "secret.txt");
    put(outside / "sub/inner.txt");
    const fs::path instance = instance_dir("linked");
    put(instance / "config/own.txt");
    // Three ways out of the instance: a link inside a rule's folder, a link at a rule's folder,
    // and a link above one, where mods/sub leads to outside/sub.
    fs::create_directory_symlink(outside, instance / "config/to_outside");
    fs::create_directory_symlink(outside, instance / "rule_link");
    fs::create_directory_symlink(outside, instance / "mods");

    shared::logs::LogCapture capture;
    // config/to_outside goes without a warning. The other two rules give one each, in rule order:
    // rule_link is removed as a link, and mods/sub/inner.txt stays because its real place is
    // outside/sub.
    const auto made = entries(instance, {Include{.path = "config"}, Include{.path = "rule_link"}, Include{.path = "mods/sub"}});
    ASSERT_TRUE(made.ok()) << made.error().full_description();
    // Links inside the instance go as links; what lies outside stays.
    EXPECT_FALSE(fs::exists(fs::symlink_status(instance / "config/to_outside")));
    // symlink_status looks at the link itself; plain exists would follow it and report on the
    // target.
    EXPECT_FALSE(fs::exists(fs::symlink_status(instance / "rule_link")));
    EXPECT_FALSE(fs::exists(instance / "config/own.txt"));
    EXPECT_EQ(read_all(outside / "secret.txt"), "secret.txt");
    EXPECT_EQ(read_all(outside / "sub/inner.txt"), "inner.txt");
    // The player's link at a rule's own folder goes as before (the rule makes a folder of its own
    // there), but says so.
    EXPECT_EQ(capture.messages(shared::logs::Level::Warn),
              (std::vector<std::string>{"Removing the link \"" + (instance / "rule_link").string() +
                                            "\" at the folder of an include rule; the folder it points to, \"" + outside.string() +
                                            "\", is left as it is",
                                        "Not removing \"" + (instance / "mods/sub/inner.txt").string() +
                                            "\": it lies outside the instance directory"}));

    // A marker standing as a link is replaced, never written through.
    fs::create_directories(instance / "kept");
    fs::create_symlink(outside / "secret.txt", instance / "kept" / kDownloadCompleteMarker);
    ASSERT_TRUE(mark(instance, {Include{.path = "kept", .overwrite = false}}).ok());
    EXPECT_FALSE(fs::is_symlink(instance / "kept" / kDownloadCompleteMarker));
    EXPECT_EQ(read_all(outside / "secret.txt"), "secret.txt");
}

// A folder the player mounted at or under a rule's directory (another disk, a bind mount) is
// theirs: the delete pass leaves it whole, with a warning.
TEST_F(IncludeRulesTest, TheDeletePassNeverEntersAFolderMountedThere) {
    struct Case {
        const char* name;
        std::string mounted;  // relative to the instance
        std::string rule;
        bool bind;
        std::string players;                       // an unlisted file on the mount, below the rule's folder
        std::optional<std::string> off_the_mount;  // an unlisted file the pass removes
    };
    // The bound folder lies in the same temporary root as the instance, so it can have the same
    // device number; that row shows that comparing device numbers alone is not enough to notice a
    // mount. In the last row the mount is above the rule's folder, and files below it are still
    // spared.
    const Case cases[] = {
        {"below the rule's folder", "mods/shared", "mods", false, "mods/shared/players.jar", "mods/extra.jar"},
        {"at the rule's folder", "mods", "mods", false, "mods/players.jar", std::nullopt},
        {"bound at the rule's folder", "mods", "mods", true, "mods/players.jar", std::nullopt},
        {"above the rule's folder", "mods", "mods/client", false, "mods/client/players.jar", std::nullopt},
    };
    int run = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path instance = instance_dir("mounted-" + std::to_string(++run));
        fs::create_directories(instance / c.mounted);
        fs::create_directories(temp / "elsewhere");
        auto made_mount = c.bind ? test_support::ScopedMount::bind(temp / "elsewhere", instance / c.mounted)
                                 : test_support::ScopedMount::tmpfs(instance / c.mounted);
        if (auto* reason = std::get_if<std::string>(&made_mount)) GTEST_SKIP() << *reason;
        const auto mount = std::get<test_support::ScopedMount>(std::move(made_mount));
        // Written after mounting, so the file is on the mount; written before, it would be hidden
        // beneath it.
        put(instance / c.players);
        if (c.off_the_mount) put(instance / *c.off_the_mount);

        shared::logs::LogCapture capture;
        const auto made = entries(instance, {Include{.path = c.rule, .objects = {object(c.rule + "/listed.jar")}}});
        ASSERT_TRUE(made.ok()) << made.error().full_description();
        EXPECT_TRUE(fs::exists(instance / c.players));
        if (c.off_the_mount) {
            EXPECT_FALSE(fs::exists(instance / *c.off_the_mount));
        }
        // The one warning names the mount point, not the rule's folder: for the rule mods/client
        // it is mods.
        EXPECT_EQ(capture.messages(shared::logs::Level::Warn),
                  std::vector<std::string>{"Leaving \"" + (instance / c.mounted).string() + "\" in place: it is on another file system"});
        // The mount stops removal alone: the listed file is still entered, even when its target is
        // on the mount.
        EXPECT_EQ(targets(*made, instance), std::vector<std::string>{c.rule + "/listed.jar"});
    }
}

// servers.dat is the rule's path and a file, and the rule does not list it, so it is removed; its
// object options.txt lies elsewhere and is entered all the same. The second rule's folder does not
// exist, which makes its object missing and so entered, and marking it succeeds without creating
// the folder.
TEST_F(IncludeRulesTest, ARulePathThatIsAFileOrNothing) {
    const fs::path instance = instance_dir("shapes");
    put(instance / "servers.dat");
    const Include file_rule{.path = "servers.dat", .objects = {object("options.txt")}};
    const Include absent{.path = "resourcepacks", .overwrite = false, .objects = {object("resourcepacks/pack.zip")}};
    const auto made = entries(instance, {file_rule, absent});
    ASSERT_TRUE(made.ok());
    EXPECT_FALSE(fs::exists(instance / "servers.dat"));
    EXPECT_EQ(targets(*made, instance), (std::vector<std::string>{"options.txt", "resourcepacks/pack.zip"}));
    ASSERT_TRUE(mark(instance, {absent}).ok());
    EXPECT_FALSE(fs::exists(instance / "resourcepacks"));  // the marker only goes into a directory that exists
}

}  // namespace
}  // namespace launcher::version
