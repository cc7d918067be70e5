/*
 * Checks the search for Java runtimes, and the choice among them, against fake java programs in a
 * temporary directory. Each fake reports a version picked by the test, so a result depends on
 * where the program lies and what it answers. One test searches single directories with a suffix
 * and a name prefix; the other ranks search locations, PATH and the launcher's own folder against
 * each other.
 */
#include "java/find_java.hpp"

#include <algorithm>

#include <gtest/gtest.h>

#include "support/fake_java.hpp"
#include "support/temp_dir.hpp"

namespace shared::java {
namespace {

namespace fs = std::filesystem;
using platform::JavaSearchLocation;
using test_support::reporting;
using test_support::ScopedEnv;
using test_support::TempDir;
using test_support::write_fake_java;

// Sorting makes the order in which a directory lists its entries irrelevant, so the expected lists
// have to be in sorted order too. Paths compare component by component: "runtime" comes before
// "runtime-link", though as plain text "runtime-link/" would sort before "runtime/".
std::vector<fs::path> sorted_paths(const std::vector<JavaInstallation>& installations) {
    std::vector<fs::path> paths;
    for (const auto& installation : installations) paths.push_back(installation.path);
    std::sort(paths.begin(), paths.end());
    return paths;
}

TEST(FindJavaInDir, ProbesEveryEntryThatIsNotAFileAndCarriesThePrefix) {
    TempDir dir;
    const fs::path jvms = dir / "jvms";
    write_fake_java(jvms / "runtime" / "bin" / "java", reporting("17.0.9"));
    // There is no bin/java directly under this one, so it turns up only with the suffix
    // Contents/Home.
    write_fake_java(jvms / "bundle" / "Contents" / "Home" / "bin" / "java", reporting("21.0.1"));
    fs::create_directories(jvms / "empty");
    test_support::write_all(jvms / "plain-file", "");
    fs::create_symlink(jvms / "runtime", jvms / "runtime-link");
    fs::create_symlink(jvms / "nowhere", jvms / "dangling");
    const fs::path opt = dir / "opt";
    write_fake_java(opt / "openjdk" / "bin" / "java", reporting("21.0.1"));
    write_fake_java(opt / "openjdk@17" / "bin" / "java", reporting("17.0.9"));
    write_fake_java(opt / "java" / "bin" / "java", reporting("11.0.2"));

    struct Case {
        std::string name;
        fs::path dir;
        fs::path suffix;
        std::string prefix;
        std::vector<fs::path> found;
    };
    const Case cases[] = {
        {"directories and links to them", jvms, "", "", {jvms / "runtime" / "bin" / "java", jvms / "runtime-link" / "bin" / "java"}},
        {"with a suffix", jvms, "Contents/Home", "", {jvms / "bundle" / "Contents" / "Home" / "bin" / "java"}},
        {"only names with the prefix", opt, "", "openjdk", {opt / "openjdk" / "bin" / "java", opt / "openjdk@17" / "bin" / "java"}},
        {"a missing directory", dir / "missing", "", "", {}},
        {"a file in place of the directory", jvms / "plain-file", "", "", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(sorted_paths(find_java_in_dir(c.dir, c.suffix, c.prefix, {})), c.found);
    }
}

TEST(GetJava, PrefersTheSystemThenPathThenTheLaunchersOwnRuntime) {
    TempDir dir;
    const std::vector<JavaSearchLocation> locations{{dir / "first", "", ""}, {dir / "second", "", ""}};
    // Joined to this directory, "../java/17" leads back to the real runtime in it. If the search
    // simply appended the required version, the last check would find two runtimes instead of the
    // one on PATH.
    const fs::path java_dir = dir / "java";
    const fs::path first = dir / "first" / "a" / "bin" / "java";
    const fs::path second = dir / "second" / "b" / "bin" / "java";
    const fs::path on_path = dir / "bin" / "java";
    const fs::path own = java_dir / "17" / "bin" / "java";
    // PATH holds this folder alone, which keeps a Java installed on the machine out of the
    // results.
    ScopedEnv path("PATH", (dir / "bin").string());

    struct Case {
        std::string name;
        std::string first, second, on_path, own;  // the versions they report
        std::optional<fs::path> chosen;
    };
    // From case to case the first 17 moves one place down the order. In the last one the own
    // runtime reports 11.0.1, and lying in the folder "17" does not make it a match.
    const Case cases[] = {
        {"the first location wins", "17.0.9", "17.0.1", "17.0.2", "17.0.3", first},
        {"a location in its order", "11.0.2", "17.0.1", "17.0.2", "17.0.3", second},
        {"PATH before the own runtime", "11.0.2", "1.8.0_392", "17.0.2", "17.0.3", on_path},
        {"the own runtime last", "11.0.2", "21.0.1", "18.0.1", "17.0.3", own},
        {"nothing matches", "11.0.2", "21.0.1", "1.8.0_392", "11.0.1", std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        write_fake_java(first, reporting(c.first));
        write_fake_java(second, reporting(c.second));
        write_fake_java(on_path, reporting(c.on_path));
        write_fake_java(own, reporting(c.own));
        EXPECT_EQ(get_java("17", java_dir, locations, {}), c.chosen);
    }
    // The fakes still report the last case's versions, none of them a 17, yet all four are listed:
    // the search does not filter by version, get_java does.
    const auto all = find_java_installations("17", java_dir, locations, {});
    ASSERT_EQ(all.size(), 4U);
    EXPECT_EQ(all[0].path, first);
    EXPECT_EQ(all[1].path, second);
    EXPECT_EQ(all[2].path, on_path);
    EXPECT_EQ(all[3].path, own);
    // A required version that is not one path component names no own runtime.
    EXPECT_EQ(find_java_installations("../java/17", java_dir, {}, {}).size(), 1U);
}

}  // namespace
}  // namespace shared::java
