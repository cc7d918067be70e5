/*
 * Checks how a full version document is read from JSON and written back. Whole sample documents
 * are read first, a few fields are picked out, and the written text is then read again to show
 * that it no longer changes. Smaller inputs cover absent and null keys, number ranges, download
 * sizes, and the wording and position of errors. Writing is deliberately lossy: unknown keys and
 * sizes disappear, so comparisons are made with the written form and not with the input.
 */
#include <gtest/gtest.h>

#include <fmt/format.h>

#include "version/fixtures.hpp"
#include "version/read_helpers.hpp"
#include "version/version_metadata.hpp"

namespace shared::version {
namespace {

using test_support::read_error;

// On failure this records the error and returns an empty document, so the caller goes on. The
// `ASSERT_` macros cannot be used here, because they return without a value and so need a void
// function.
VersionMetadata read_text(std::string_view text) {
    auto document = VersionMetadata::from_text(text);
    EXPECT_TRUE(document.ok()) << document.error().message();
    return document.ok() ? std::move(document).value() : VersionMetadata{};
}

// The written form reads back and is written again unchanged. (The record read first may hold more:
// the announced sizes, which are never written.)
void expect_stable_round_trip(const VersionMetadata& document) {
    const std::string written = document.to_json();
    auto again = VersionMetadata::from_bytes(written);
    // A failure here leaves only this helper, not the calling test.
    ASSERT_TRUE(again.ok()) << again.error().message();
    EXPECT_EQ(again->to_json(), written);
    // The comparison is between two records that both came from written text. Comparing with
    // `document` itself would fail whenever the first input announced sizes.
    EXPECT_EQ(VersionMetadata::from_bytes(again->to_json()).value(), *again);
}

TEST(VersionDocument, ModernDocumentReadsAndRoundTrips) {
    const auto document = read_text(test_support::kModernDocument);
    EXPECT_EQ(document.id, "1.20.1");
    EXPECT_EQ(document.main_class, "net.minecraft.client.main.Main");
    EXPECT_EQ(document.java_version, (JavaVersion{17}));
    EXPECT_EQ(document.asset_index->id, "5");
    EXPECT_EQ(document.downloads->client->sha1, "0c3ec587af28e5a785c0b4a7b8a30f9a8f78f838");
    ASSERT_EQ(document.libraries.size(), 2U);
    EXPECT_TRUE(rules_apply(*document.libraries[1].rules, "osx", "x86_64"));
    ASSERT_TRUE(document.arguments);
    EXPECT_EQ(document.arguments->game.size(), 6U);
    // Index 1 is the second alternative of the variant, so this pins which form the argument's
    // value was read into.
    EXPECT_EQ(std::get<ComplexArgument>(document.arguments->game[5].content).value.content.index(), 1U);
    EXPECT_EQ(document.inherits_from, std::nullopt);

    const std::string written = document.to_json();
    // `logging` and `size` are searched with their quotes so that they match whole JSON strings
    // and not parts of longer text. The last two entries check compactness: no line break, and no
    // space before a quote. The space check suits only documents whose values never end in a
    // space, which is not true of the inheriting sample.
    for (std::string_view dropped : {"complianceLevel", "\"logging\"", "client_mappings", "totalSize", "\"size\"", "component", "releaseTime",
                                     "\n", " \""}) {
        EXPECT_EQ(written.find(dropped), std::string::npos) << dropped;
    }
    EXPECT_TRUE(written.starts_with(R"({"arguments":{"game":["--username",)")) << written;
    EXPECT_TRUE(written.ends_with(R"("mainClass":"net.minecraft.client.main.Main","inheritsFrom":null,"minecraftArguments":null})")) << written;
    expect_stable_round_trip(document);
}

// The older form has no `arguments` object, yet `get_arguments` must still deliver a game list.
// The field itself stays absent, so writing the document does not convert it to the newer form.
TEST(VersionDocument, LegacyDocumentReadsAndRoundTrips) {
    const auto document = read_text(test_support::kLegacyDocument);
    EXPECT_EQ(document.arguments, std::nullopt);
    EXPECT_EQ(document.java_version, std::nullopt);
    const auto& library = document.libraries.at(0);
    EXPECT_FALSE(rules_apply(*library.rules, "osx", "x86_64"));
    EXPECT_TRUE(rules_apply(*library.rules, "linux", "x86_64"));
    // The key comes from `get_arch_os_name`, which gives plain `osx` for x86_64. `at` throws if
    // the map has no such key.
    EXPECT_EQ(library.natives->at(get_arch_os_name("osx", "x86_64")), "natives-osx");
    EXPECT_EQ(library.downloads->classifiers->size(), 2U);
    const auto arguments = document.get_arguments();
    ASSERT_TRUE(arguments.ok());
    EXPECT_EQ(arguments->game.size(), 18U);
    // Index 17 is the last of the 18 items. The placeholder is still unreplaced, so filling it in
    // is not part of `get_arguments`.
    EXPECT_EQ(std::get<VariableArgument::Plain>(arguments->game[17].content), "${user_type}");
    expect_stable_round_trip(document);
}

TEST(VersionDocument, InheritingDocumentWritesInFixedKeyOrder) {
    const auto document = read_text(test_support::kInheritingDocument);
    EXPECT_EQ(document.inherits_from, "1.20.1");
    // The spaces inside the `-DFabricMcEmu` argument, including the one at its end, belong to the
    // value and must survive. The two libraries show a `sha1` that is present and one that is
    // absent and written as null.
    EXPECT_EQ(document.to_json(),
              R"({"arguments":{"game":[],"jvm":["-DFabricMcEmu= net.minecraft.client.main.Main "]},"assetIndex":null,)"
              R"("downloads":null,"id":"fabric-loader-0.15.11-1.20.1","javaVersion":null,"libraries":[)"
              R"({"name":"org.ow2.asm:asm:9.6","downloads":null,"rules":null,"url":"https://maven.fabric.example/",)"
              R"("sha1":"aa205cf0a06dbd8e04ece91c0b37c3f5d567546a","natives":null},)"
              R"({"name":"net.fabricmc:fabric-loader:0.15.11","downloads":null,"rules":null,"url":"https://maven.fabric.example/",)"
              R"("sha1":null,"natives":null}],"mainClass":"net.fabricmc.loader.impl.launch.knot.KnotClient",)"
              R"("inheritsFrom":"1.20.1","minecraftArguments":null})");
    expect_stable_round_trip(document);
}

TEST(VersionDocument, MinimalDocumentAndPresenceRules) {
    // Absent and null optional keys give the same output, and `MainClass` is ignored because keys
    // are case-sensitive. A `downloads` object holding only unknown keys stays an object, written
    // as `{"client":null}`, and does not collapse to null. In the last row the JSON escapes for a
    // letter and for the slash are written as plain characters, while the tab is escaped again.
    const std::pair<std::string_view, std::string_view> cases[] = {
        {R"({"mainClass":"M","libraries":[],"id":"a"})",
         R"({"arguments":null,"assetIndex":null,"downloads":null,"id":"a","javaVersion":null,"libraries":[],"mainClass":"M",)"
         R"("inheritsFrom":null,"minecraftArguments":null})"},
        {R"({"id":"a","libraries":[],"mainClass":"M","arguments":null,"assetIndex":null,"downloads":null,"javaVersion":null,)"
         R"("inheritsFrom":null,"minecraftArguments":null,"MainClass":"x"})",
         R"({"arguments":null,"assetIndex":null,"downloads":null,"id":"a","javaVersion":null,"libraries":[],"mainClass":"M",)"
         R"("inheritsFrom":null,"minecraftArguments":null})"},
        {R"({"id":"a","libraries":[],"mainClass":"M","javaVersion":{"majorVersion":17,"component":"x"},"downloads":{"server":{}}})",
         R"({"arguments":null,"assetIndex":null,"downloads":{"client":null},"id":"a","javaVersion":{"majorVersion":17},"libraries":[],)"
         R"("mainClass":"M","inheritsFrom":null,"minecraftArguments":null})"},
        {" \r\n\t{\"id\":\"\u00e9/\u00e8\\u00e7\\/\",\"libraries\":[],\"mainClass\":\"a\\tb\"} \n",
         "{\"arguments\":null,\"assetIndex\":null,\"downloads\":null,\"id\":\"\u00e9/\u00e8\u00e7/\",\"javaVersion\":null,\"libraries\":[],"
         "\"mainClass\":\"a\\tb\",\"inheritsFrom\":null,\"minecraftArguments\":null}"},
    };
    for (const auto& [input, written] : cases) EXPECT_EQ(read_text(input).to_json(), written) << input;
}

// "size" is read only as the bound of a download: wherever it stands, a value that is not an
// unsigned integer is skipped like any other key, and no written document carries it.
TEST(VersionDocument, SizesBoundDownloadsAndAreNeverWritten) {
    // Puts the same size text into all four places a download can stand: asset index, client,
    // library artifact and classifier. Doubled braces are literal braces to fmt, and `{0}` repeats
    // the single argument.
    const auto with = [](std::string_view size) {
        return fmt::format(
            R"({{"id":"a","mainClass":"M","assetIndex":{{"id":"5","sha1":"s","url":"u","size":{0}}},)"
            R"("downloads":{{"client":{{"sha1":"s","url":"u","size":{0}}}}},)"
            R"("libraries":[{{"name":"g:a:1","downloads":{{"artifact":{{"sha1":"s","url":"u","size":{0}}},)"
            R"("classifiers":{{"natives-linux":{{"sha1":"s","url":"u","size":{0}}}}}}}}}]}})",
            size);
    };
    // One expected text serves all the rows, since neither a valid size nor an ignored one may
    // leave a trace in it.
    const std::string written =
        R"({"arguments":null,"assetIndex":{"id":"5","sha1":"s","url":"u"},"downloads":{"client":{"sha1":"s","url":"u"}},)"
        R"("id":"a","javaVersion":null,"libraries":[{"name":"g:a:1","downloads":{"artifact":{"sha1":"s","url":"u"},)"
        R"("classifiers":{"natives-linux":{"sha1":"s","url":"u"}}},"rules":null,"url":null,"sha1":null,"natives":null}],)"
        R"("mainClass":"M","inheritsFrom":null,"minecraftArguments":null})";
    // Only the bare `12` gives a bound. The quoted `"12"` is not converted, and none of the
    // unusable values makes the document fail.
    const std::pair<std::string_view, std::optional<std::uint64_t>> cases[] = {
        {"12", 12}, {R"("12")", std::nullopt}, {"-1", std::nullopt}, {"1.5", std::nullopt}, {"true", std::nullopt},
        {"null", std::nullopt}, {R"({"bytes":12})", std::nullopt},
    };
    for (const auto& [size, bound] : cases) {
        SCOPED_TRACE(size);
        const VersionMetadata document = read_text(with(size));
        const Library& library = document.libraries.at(0);
        EXPECT_EQ(document.asset_index->size, bound);
        EXPECT_EQ(document.downloads->client->size, bound);
        EXPECT_EQ(library.downloads->artifact->size, bound);
        EXPECT_EQ(library.downloads->classifiers->at("natives-linux").size, bound);
        EXPECT_EQ(document.to_json(), written);
    }
}

// Unlike a download's size, a bad major version fails the whole document. The largest accepted
// value is 18446744073709551615, which is 2^64 - 1; one more is refused and does not wrap to 0.
TEST(VersionDocument, MajorVersionIsAnUnsigned64BitInteger) {
    const auto with = [](std::string_view major) {
        return R"({"id":"a","libraries":[],"mainClass":"M","javaVersion":{"majorVersion":)" + std::string(major) + "}}";
    };
    EXPECT_EQ(read_text(with("0")).java_version->major_version, 0U);
    EXPECT_EQ(read_text(with("18446744073709551615")).java_version->major_version, 18446744073709551615ULL);
    // `17.0` and `1e1` are whole numbers in value but are refused for how they are written. Null
    // is refused here too, although `javaVersion` as a whole may be null.
    for (std::string_view bad : {"\"17\"", "17.0", "1e1", "-1", "18446744073709551616", "null"}) {
        EXPECT_FALSE(VersionMetadata::from_text(with(bad)).ok()) << bad;
    }
}

TEST(VersionDocument, ReadingErrors) {
    // With several required fields missing, the first in record order is named: `{"libraries":[]}`
    // reports `id`, although `mainClass` is missing as well. A null still counts as an occurrence,
    // so `inheritsFrom` given as null and then as `b` is a duplicate. A field missing from a
    // nested object is reported at that object's closing brace, as with `javaVersion` at column
    // 57.
    const std::pair<std::string_view, std::string_view> cases[] = {
        {R"({"libraries":[]})", "missing field `id` at line 1 column 16"},
        {R"({"id":"a","mainClass":"M"})", "missing field `libraries` at line 1 column 26"},
        {R"({"id":"a","libraries":[],"MainClass":"M"})", "missing field `mainClass` at line 1 column 41"},
        {R"({"id":null,"libraries":[],"mainClass":"M"})", "invalid type: null, expected a string at line 1 column 10"},
        {R"({"id":"a","libraries":[],"mainClass":null})", "invalid type: null, expected a string at line 1 column 41"},
        {R"({"id":"a","libraries":null,"mainClass":"M"})", "invalid type: null, expected a sequence at line 1 column 26"},
        {R"({"id":"a","id":"a","libraries":[],"mainClass":"M"})", "duplicate field `id` at line 1 column 14"},
        {R"({"inheritsFrom":null,"inheritsFrom":"b","id":"a","libraries":[],"mainClass":"M"})",
         "duplicate field `inheritsFrom` at line 1 column 35"},
        {R"({"id":"a","libraries":[],"mainClass":"M","assetIndex":{"id":"5","sha1":"x"}})", "missing field `url` at line 1 column 75"},
        {R"({"id":"a","libraries":[],"mainClass":"M","javaVersion":{}})", "missing field `majorVersion` at line 1 column 57"},
        {R"({"id":"a","libraries":[],"mainClass":"M"} {"id":"b"})", "trailing characters at line 1 column 43"},
        {R"(["id"])", "invalid type: sequence, expected struct VersionMetadata at line 1 column 1"},
        {R"({"id":"a","libraries":[],"mainClass":"M","downloads":{"client":"x"}})",
         "invalid type: string \"x\", expected struct Download at line 1 column 66"},
    };
    for (const auto& [input, message] : cases) EXPECT_EQ(read_error<VersionMetadata>(input), message) << input;
}

TEST(VersionDocument, BytesThatAreNotUtf8AreRefused) {
    // The byte C3 opens a two-byte UTF-8 sequence, but 28 is an ordinary parenthesis and cannot
    // continue it. Everything else in the text is valid, so the encoding alone causes the refusal.
    const std::string bytes = "{\"id\":\"1.20\xC3\x28\",\"libraries\":[],\"mainClass\":\"M\"}";
    const auto document = VersionMetadata::from_bytes(bytes);
    ASSERT_FALSE(document.ok());
    EXPECT_TRUE(document.error().message().starts_with("invalid unicode code point at line 1 column ")) << document.error().message();
}

}  // namespace
}  // namespace shared::version
