/*
 * Checks the functions that build the launcher's paths and create the directories they need.
 * Functions given a base directory create directories below it, while the get_rel ones only put a
 * path together. The tests use temporary directories and cover refused names, the move from the
 * older modpacks directory, system errors and many threads creating the same directories.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "paths/paths.hpp"
#include "support/temp_dir.hpp"

namespace shared::paths {
namespace {

using test_support::TempDir;

TEST(Paths, FileNamesAppendTheSuffixAsText) {
    TempDir base;
    EXPECT_EQ(get_rel_metadata_path("1.20.1").value(), fs::path("1.20.1/1.20.1.json"));
    EXPECT_EQ(get_rel_instance_dir("Survival").value(), fs::path("instances/Survival"));

    // Only the directory around the jar is created; the jar itself is left for the caller to
    // write.
    const auto jar = get_client_jar_path(base.path(), "1.20.1");
    ASSERT_TRUE(jar.ok());
    EXPECT_EQ(*jar, base / "versions/1.20.1/1.20.1.jar");
    EXPECT_TRUE(fs::is_directory(base / "versions/1.20.1"));
    EXPECT_FALSE(fs::exists(*jar));

    const auto extra = get_extra_metadata_path(base / "versions_extra", "Survival");
    ASSERT_TRUE(extra.ok());
    EXPECT_EQ(*extra, base / "versions_extra/Survival.json");
    EXPECT_TRUE(fs::is_directory(base / "versions_extra"));
}

TEST(Paths, DirectoryHelpersCreateTheirDirectoryEveryTime) {
    TempDir base;
    using Helper = Result<fs::path> (*)(const fs::path&);
    const std::pair<Helper, const char*> helpers[] = {
        {get_java_dir, "java"}, {get_logs_dir, "logs"}, {get_libraries_dir, "libraries"},
        {get_versions_dir, "versions"}, {get_versions_extra_dir, "versions_extra"},
    };
    for (const auto& [helper, name] : helpers) {
        // The second round finds the directory already there, which must count as success.
        for (int round = 0; round < 2; ++round) {
            const auto dir = helper(base.path());
            ASSERT_TRUE(dir.ok()) << name;
            EXPECT_EQ(*dir, base / name);
            EXPECT_TRUE(fs::is_directory(*dir));
        }
    }
    EXPECT_EQ(get_natives_dir(base.path(), "1.20.1").value(), base / "natives/1.20.1");
    EXPECT_EQ(get_instance_dir(base.path(), "Survival").value(), base / "instances/Survival");
}

TEST(Paths, NamesThatAreNotOneComponentAreRefusedAndCreateNothing) {
    TempDir base;
    // The last name needs its explicit length of 5: without it the text would end at the zero byte
    // and become "nul", an ordinary name.
    const std::string_view names[] = {"", ".", "..", "a/b", "../escape", "/abs", std::string_view("nul\0x", 5)};
    for (const std::string_view name : names) {
        EXPECT_FALSE(get_instance_dir(base.path(), name).ok()) << name;
        EXPECT_FALSE(get_natives_dir(base.path(), name).ok()) << name;
        EXPECT_FALSE(get_client_jar_path(base.path(), name).ok()) << name;
        EXPECT_FALSE(get_extra_metadata_path(base.path(), name).ok()) << name;
        EXPECT_FALSE(get_rel_metadata_path(name).ok()) << name;
        EXPECT_FALSE(get_rel_instance_dir(name).ok()) << name;
    }
    EXPECT_EQ(get_rel_instance_dir("..").error().message(), "Refused name \"..\": it must be a single path component");
    // The check has to come before any directory is created, or the refused calls would leave
    // something here.
    EXPECT_TRUE(fs::is_empty(base.path()));
    EXPECT_TRUE(check_path_component("1.20.1-forge-47.2.0").ok());
    // Three dots have no special meaning in a path, unlike "." and "..".
    EXPECT_TRUE(check_path_component("...").ok());
}

TEST(Paths, LegacyInstancesDirectoryIsRenamedOnlyWhenAlone) {
    // With only modpacks present, the whole directory is renamed, so Old moves along and New is
    // created beside it.
    TempDir alone;
    fs::create_directories(alone / "modpacks/Old");
    ASSERT_TRUE(get_instance_dir(alone.path(), "New").ok());
    EXPECT_FALSE(fs::exists(alone / "modpacks"));
    EXPECT_TRUE(fs::is_directory(alone / "instances/Old"));
    EXPECT_TRUE(fs::is_directory(alone / "instances/New"));

    // Once instances exists, even empty, the older directory is left alone and nothing is merged.
    TempDir both;
    fs::create_directories(both / "modpacks/Old");
    fs::create_directories(both / "instances");
    ASSERT_TRUE(get_instance_dir(both.path(), "New").ok());
    EXPECT_TRUE(fs::is_directory(both / "modpacks/Old"));
    EXPECT_FALSE(fs::exists(both / "instances/Old"));
}

TEST(Paths, AFileInTheWayFailsWithTheSystemsError) {
    TempDir base;
    test_support::write_all(base / "instances", "not a directory");
    const auto dir = get_instance_dir(base.path(), "Survival");
    ASSERT_FALSE(dir.ok());
    EXPECT_EQ(dir.error().message(), "Failed to create directory");
    // The message is general, so the system's own error must remain attached as the cause.
    ASSERT_NE(dir.error().cause(), nullptr);
    EXPECT_TRUE(dir.error().system_code().has_value());
}

TEST(Paths, ConcurrentCreationOfTheSameDirectorySucceedsEverywhere) {
    TempDir base;
    std::vector<std::thread> threads;
    std::atomic<int> failures{0};
    // Sixteen threads race to create the same missing parents, so finding a directory that another
    // thread has just made must not be an error. Failures are counted in an atomic and checked
    // after the joins.
    for (int i = 0; i < 16; ++i) {
        threads.emplace_back([&] {
            if (!get_natives_dir(base / "deep/er/base", "1.20.1").ok()) ++failures;
            if (!get_instance_dir(base / "deep/er/base", "Survival").ok()) ++failures;
        });
    }
    for (auto& t : threads) t.join();
    EXPECT_EQ(failures.load(), 0);
}

}  // namespace
}  // namespace shared::paths
