/*
 * Checks how a version's library list is rewritten from three embedded documents: replacement
 * LWJGL sets, patches for single libraries, and a map from game version to LWJGL version. Patches
 * are applied first and may change a library or add others in front of it. If the version id is in
 * the map, libraries of the LWJGL groups are then removed and the chosen set is appended. The
 * tests pin the embedded data, follow both steps through results and log records, and check parse
 * errors and concurrent first use.
 */
#include "version/library_overrides.hpp"

#include <algorithm>
#include <latch>
#include <thread>

#include <gtest/gtest.h>

#include "json/json.hpp"
#include "logs/logs.hpp"
#include "version/complete_version_metadata.hpp"

namespace launcher::version {
namespace {

using shared::logs::Level;
using shared::logs::LogCapture;
using shared::version::Rule;
using shared::version::VersionMetadata;

Library named(std::string name) { return Library{.name = std::move(name)}; }

// The id matters most here, as it is looked up in the version map and decides whether an LWJGL set
// is swapped in.
VersionMetadata document(std::string id, std::vector<Library> libraries) {
    return VersionMetadata{.id = std::move(id), .libraries = std::move(libraries), .main_class = "Main"};
}

// Without an os the rule applies to every platform; with one it is limited to that name, such as
// "osx-arm64".
Rule rule(std::string action, std::optional<std::string> os = std::nullopt) {
    Rule r{.action = std::move(action)};
    if (os) r.os = shared::version::Os{.name = std::move(os)};
    return r;
}

// Reduces libraries to their names for tests where order and identity matter but the other fields
// do not.
std::vector<std::string> names(const std::vector<Library>& libraries) {
    std::vector<std::string> out;
    for (const auto& library : libraries) out.push_back(library.name);
    return out;
}

// The version has to be one that the embedded document holds, because the search result is
// dereferenced directly. The reference points into the shared parsed value, so nothing is copied.
const Replacement& set_for(std::string_view version) {
    const auto& sets = library_overrides().overrides;
    return *std::find_if(sets.begin(), sets.end(), [&](const Replacement& r) { return r.version == version; });
}

// Pins the shape of the embedded data, so a regenerated document that loses or reorders a set is
// noticed here. The sets are compared as a sequence, so their order counts too.
TEST(LibraryOverrides, TheEmbeddedDocumentsHoldTheGeneratedData) {
    EXPECT_EQ(library_overrides().lwjgl_group_ids,
              (std::set<std::string>{"org.lwjgl", "org.lwjgl.lwjgl", "net.java.jinput", "net.java.jutils"}));
    std::vector<std::pair<std::string, std::size_t>> sets;
    for (const auto& replacement : library_overrides().overrides) sets.emplace_back(replacement.version, replacement.libraries.size());
    EXPECT_EQ(sets, (std::vector<std::pair<std::string, std::size_t>>{{"3.3.3", 72}, {"3.1.2", 48}, {"3.3.2", 72}, {"3.2.1", 48},
                                                                       {"3.1.6", 48}, {"3.2.2", 56}, {"3.3.1", 63},
                                                                       {"2.9.4-nightly-20150209", 6}}));

    const auto& patches = library_patches();
    ASSERT_EQ(patches.size(), 3U);
    EXPECT_EQ(patches[0].match, std::set<std::string>{"ca.weblite:java-objc-bridge:1.0.0"});
    // This patch only adds a library and leaves the matched one as it was. The last patch is the
    // reverse: it has no additional libraries.
    EXPECT_FALSE(patches[0].override_patch);
    EXPECT_EQ(names(*patches[0].additional_libraries), std::vector<std::string>{"ca.weblite:java-objc-bridge:1.1.0-mmachina.1"});
    EXPECT_EQ(patches[1].match.size(), 7U);
    EXPECT_EQ(names(*patches[1].additional_libraries), std::vector<std::string>{"com.mojang:text2speech:1.11.3"});
    EXPECT_EQ(patches[2].match, std::set<std::string>{"ca.weblite:java-objc-bridge:1.1"});
    EXPECT_FALSE(patches[2].additional_libraries);
}

// The counts follow the order of the sets in the document. The 3.3.3 set, for instance, shrinks
// from 72 libraries to 24 on Intel Macs, while all 6 of the LWJGL 2 set pass.
TEST(LibraryOverrides, EachSetThroughThePlatformFilterOnIntelMacs) {
    std::vector<std::size_t> passing;
    for (const auto& replacement : library_overrides().overrides) {
        passing.push_back(filter_libraries_for_platform(replacement.libraries, "osx", "x86_64").size());
    }
    EXPECT_EQ(passing, (std::vector<std::size_t>{24, 12, 24, 12, 12, 14, 21, 6}));
}

TEST(LibraryOverrides, LwjglVersionMatchesFromTheirNewestEntryDown) {
    const auto& matches = lwjgl_version_matches();
    EXPECT_EQ(matches.size(), 867U);
    // Several pairs sit on either side of a change: 1.14.3 maps to 3.2.2 while 1.14.2 maps to
    // 3.2.1, and 1.20.5 maps to 3.3.3 while 1.20.4 maps to 3.3.2. An entry shifted by one version
    // would show up there.
    const std::pair<const char*, const char*> telling[] = {
        {"24w40a", "3.3.3"},  {"1.21.1", "3.3.3"}, {"1.20.5", "3.3.3"}, {"1.20.4", "3.3.2"},
        {"1.20.1", "3.3.1"},  {"1.19.4", "3.3.1"}, {"1.18.2", "3.2.2"}, {"1.16.5", "3.2.2"},
        {"1.14.3", "3.2.2"},  {"1.14.2", "3.2.1"}, {"1.13.2", "3.1.6"}, {"17w43a", "3.1.2"},
        {"1.12.2", "2.9.4-nightly-20150209"}, {"1.8.9", "2.9.4-nightly-20150209"}, {"b1.7.3", "2.9.4-nightly-20150209"},
        {"rd-132211", "2.9.4-nightly-20150209"},
    };
    for (const auto& [id, lwjgl] : telling) EXPECT_EQ(matches.at(id), lwjgl) << id;
    // Versions after the newest entry have no match, and applying the overrides then leaves their
    // own LWJGL libraries in place.
    EXPECT_FALSE(matches.contains("1.21.2"));
    EXPECT_FALSE(matches.contains("24w44a"));
}

// Of the three libraries given, the two from org.lwjgl are dropped, with or without a classifier.
// Brigadier stays in front and the 63 libraries of the 3.3.1 set follow, which makes the 64 in the
// last record. The first count is still 3 because it is taken before the LWJGL libraries are
// removed.
TEST(LibraryOverrides, AMatchedGameVersionGetsItsLwjglSetInPlaceOfItsOwn) {
    LogCapture capture;
    const auto result = apply_library_overrides(document(
        "1.20.1", {named("org.lwjgl:lwjgl:3.3.1:natives-macos"), named("com.mojang:brigadier:1.1.8"), named("org.lwjgl:lwjgl:3.3.1")}));
    std::vector<Library> expected{named("com.mojang:brigadier:1.1.8")};
    const auto& replacement = set_for("3.3.1").libraries;
    expected.insert(expected.end(), replacement.begin(), replacement.end());
    EXPECT_EQ(result, expected);
    EXPECT_EQ(capture.messages(Level::Info),
              (std::vector<std::string>{"Found main lwjgl version: 3.3.1", "Processed 3 libraries with mojang overrides",
                                        "Adding override libraries for version 3.3.1", "Processed 64 libraries with overrides"}));
    // The target is what the log filter selects on, so each record has to carry the same one.
    for (const auto& record : capture.records()) EXPECT_EQ(record.target, "launcher::version::overrides");
}

// Groups are compared whole, not by prefix: org.lwjgl.lwjglx stays although it begins with
// org.lwjgl. The two libraries that stay and the six of the set make eight.
TEST(LibraryOverrides, LegacyGroupsGiveWayToTheLwjgl2Set) {
    const auto result = apply_library_overrides(document(
        "1.12.2", {named("org.lwjgl.lwjgl:lwjgl:2.9.4-nightly-20150209"), named("net.java.jinput:jinput:2.0.5"),
                   named("com.mojang:realms:1.10.17"), named("net.java.jutils:jutils:1.0.0"), named("org.lwjgl.lwjglx:other:1")}));
    std::vector<std::string> expected{"com.mojang:realms:1.10.17", "org.lwjgl.lwjglx:other:1"};
    for (const auto& library : set_for("2.9.4-nightly-20150209").libraries) expected.push_back(library.name);
    EXPECT_EQ(names(result), expected);
    EXPECT_EQ(result.size(), 8U);
}

// The id is looked up as a whole, so the Fabric id finds no match even though it ends in 1.20.1,
// which is in the map. Patches do not depend on the id, so text2speech is still patched, with the
// newer library placed before the old one.
TEST(LibraryOverrides, AnUnmatchedVersionKeepsItsLwjglLibrariesAndOnlyGetsPatched) {
    for (const char* id : {"1.21.2", "fabric-loader-0.15.11-1.20.1"}) {
        LogCapture capture;
        const std::vector<Library> own{named("org.lwjgl:lwjgl:3.3.3"), named("com.mojang:text2speech:1.11.2")};
        const auto result = apply_library_overrides(document(id, own));
        EXPECT_EQ(names(result), (std::vector<std::string>{"org.lwjgl:lwjgl:3.3.3", "com.mojang:text2speech:1.11.3",
                                                           "com.mojang:text2speech:1.11.2"}))
            << id;
        const auto messages = capture.messages(Level::Info);
        // There is one record for the missing LWJGL version, two for the text2speech patch, and
        // two with the counts. Both counts are 3, since nothing was removed or appended after
        // patching.
        ASSERT_EQ(messages.size(), 5U) << id;
        EXPECT_EQ(messages.front(), "No main lwjgl version found");
        EXPECT_EQ(messages[3], "Processed 3 libraries with mojang overrides");
        EXPECT_EQ(messages[4], "Processed 3 libraries with overrides");
    }
}

// Each case passes a single library through the patches and checks its position, its rules, its
// untouched fields and the records written. The last case already has the version that the patch
// adds, and it comes out unchanged.
TEST(LibraryOverrides, PatchesOfSingleLibraries) {
    struct Case {
        std::string name;
        std::vector<std::string> result_names;  // the patched library last
        std::optional<std::vector<Rule>> rules;
        std::vector<std::string> log;  // between the lwjgl line and the counts
    };
    const std::string t2s = "com.mojang:text2speech:1.10.3";
    const std::string bridge_1_0 = "ca.weblite:java-objc-bridge:1.0.0";
    const std::string bridge_1_1 = "ca.weblite:java-objc-bridge:1.1";
    // An override can replace the rules, as for text2speech 1.10.3 and bridge 1.1. For bridge
    // 1.0.0 the expected rule is the one the library came with, because its patch only adds a
    // library.
    const Case cases[] = {
        {t2s,
         {"com.mojang:text2speech:1.11.3", t2s},
         std::vector{rule("allow"), rule("disallow", "osx-arm64")},
         {"Modifying library: " + t2s, "Adding additional libraries for " + t2s}},
        {bridge_1_0, {"ca.weblite:java-objc-bridge:1.1.0-mmachina.1", bridge_1_0}, std::vector{rule("allow", "osx")},
         {"Adding additional libraries for " + bridge_1_0}},
        {bridge_1_1, {bridge_1_1}, std::vector{rule("allow", "osx"), rule("allow", "osx-arm64")}, {"Modifying library: " + bridge_1_1}},
        {"com.mojang:text2speech:1.11.3", {"com.mojang:text2speech:1.11.3"}, std::nullopt, {}},
    };
    for (const Case& c : cases) {
        Library library = named(c.name);
        library.url = "https://repository.example/";
        if (c.name == bridge_1_0) library.rules = std::vector{rule("allow", "osx")};
        LogCapture capture;
        // The id "loader" is in no version map, so no LWJGL set is appended and the patched
        // library remains last.
        const auto result = apply_library_overrides(document("loader", {library}));
        EXPECT_EQ(names(result), c.result_names) << c.name;
        EXPECT_EQ(result.back().rules, c.rules) << c.name;
        EXPECT_EQ(result.back().url, library.url) << c.name;  // fields the patch lacks stay
        auto messages = capture.messages(Level::Info);
        // Three records are written whatever the patch does: the LWJGL line and the two counts.
        // With at least three present, the range below, which cuts one from the front and two from
        // the back, is valid.
        ASSERT_GE(messages.size(), 3U);
        EXPECT_EQ(std::vector<std::string>(messages.begin() + 1, messages.end() - 2), c.log) << c.name;
    }
}

// Each parser puts the name of its document in front of the cause. The column is counted from 1
// and, for a missing field, is that of the brace closing the incomplete object: in the first text
// that is the 16th character. For a wrong type it is the end of the value.
TEST(LibraryOverrides, BrokenDocumentsNameWhichOneFailed) {
    EXPECT_EQ(parse_library_patches(R"([{"override":{}}])").error().full_description(),
              "Failed to parse library patches: missing field `match` at line 1 column 16");
    EXPECT_EQ(parse_lwjgl_version_matches(R"({"1.20.1":3})").error().full_description(),
              "Failed to parse lwjgl version matches: invalid type: integer `3`, expected a string at line 1 column 11");
    EXPECT_EQ(parse_library_overrides(R"({"lwjgl_group_ids":[],"overrides":[{"version":"1"}]})").error().full_description(),
              "Failed to parse library overrides: missing field `libraries` at line 1 column 50");
    // A repeated key is an error rather than the last value winning. Only the outer message is
    // compared here, without the cause.
    EXPECT_EQ(parse_library_overrides(R"({"lwjgl_group_ids":[],"lwjgl_group_ids":[],"overrides":[]})").error().message(),
              "Failed to parse library overrides");
}

// The addresses are compared, not the contents: each accessor has to return the same object to
// every thread, however many reach it at once.
TEST(LibraryOverrides, ConcurrentFirstUseSeesOneValue) {
    constexpr int kThreads = 8;
    std::latch start(kThreads);
    // Each thread writes to three slots of its own here and one in counts, so the threads need no
    // lock among themselves.
    std::vector<const void*> seen(kThreads * 3);
    std::vector<std::size_t> counts(kThreads);
    {
        // The threads are joined when this vector goes out of scope, so the results are read only
        // after the last write.
        std::vector<std::jthread> threads;
        for (int i = 0; i < kThreads; ++i) {
            threads.emplace_back([&, i] {
                // The latch releases the threads once all eight have arrived, which brings their
                // calls close together.
                start.arrive_and_wait();
                seen[i * 3] = &library_overrides();
                seen[i * 3 + 1] = &library_patches();
                seen[i * 3 + 2] = &lwjgl_version_matches();
                counts[i] = apply_library_overrides(document("1.20.1", {named("com.mojang:brigadier:1.1.8")})).size();
            });
        }
    }
    for (int i = 1; i < kThreads; ++i) {
        EXPECT_EQ(seen[i * 3], seen[0]);
        EXPECT_EQ(seen[i * 3 + 1], seen[1]);
        EXPECT_EQ(seen[i * 3 + 2], seen[2]);
    }
    // Brigadier plus the 63 libraries of the 3.3.1 set gives 64 in each thread.
    EXPECT_EQ(counts, std::vector<std::size_t>(kThreads, 64));
}

}  // namespace
}  // namespace launcher::version
