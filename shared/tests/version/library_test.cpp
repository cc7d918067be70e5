/*
 * Checks how a library entry becomes a file path and a download base, and how it is read from and
 * written to JSON. Paths start from the Maven-style name: get_path_from_name turns it into a
 * relative path, get_library_path puts that under the libraries directory, and get_native_path
 * adds a classifier directory and a file name taken from the address. Much of the testing is of
 * refusals, because names, classifiers and addresses come from documents and must not lead outside
 * that directory.
 */
#include <gtest/gtest.h>

#include <build_settings.hpp>

#include "version/library.hpp"
#include "version/read_helpers.hpp"

namespace shared::version {
namespace {

namespace fs = std::filesystem;
using test_support::parse;
using test_support::read_error;

TEST(MavenPath, FromNamesOfThreeFourAndFiveParts) {
    // Dots become directories in the group only; "text2speech.core" stays whole. The file name is
    // artifact-version, plus the classifier if there is one: org.lwjgl:lwjgl:3.3.3:natives-macos
    // gives lwjgl-3.3.3-natives-macos.jar in org/lwjgl/lwjgl/3.3.3. An empty fourth part counts as
    // none, and a fifth is ignored. "@jar" and what follows it is cut from the version, so
    // 1.0@jarx becomes 1.0, but "@zip" stays, as does "@jar" in a classifier.
    const std::pair<std::string_view, std::string_view> cases[] = {
        {"org.lwjgl:lwjgl-glfw:3.1.2", "org/lwjgl/lwjgl-glfw/3.1.2/lwjgl-glfw-3.1.2.jar"},
        {"org.lwjgl:lwjgl-glfw:3.1.2:", "org/lwjgl/lwjgl-glfw/3.1.2/lwjgl-glfw-3.1.2.jar"},
        {"org.lwjgl:lwjgl:3.3.3:natives-macos", "org/lwjgl/lwjgl/3.3.3/lwjgl-3.3.3-natives-macos.jar"},
        {"org.lwjgl:lwjgl:3.3.3:natives-macos:extra", "org/lwjgl/lwjgl/3.3.3/lwjgl-3.3.3-natives-macos.jar"},
        {"com.mojang:text2speech.core:1.11.3", "com/mojang/text2speech.core/1.11.3/text2speech.core-1.11.3.jar"},
        {"net.minecraftforge:forge:1.20.1-47.2.0@jar", "net/minecraftforge/forge/1.20.1-47.2.0/forge-1.20.1-47.2.0.jar"},
        {"a:b:1.0@jarx", "a/b/1.0/b-1.0.jar"},
        {"de.oceanlabs.mcp:mcp_config:1.20.1@zip", "de/oceanlabs/mcp/mcp_config/1.20.1@zip/mcp_config-1.20.1@zip.jar"},
        {"a:b:1.0:natives@jar", "a/b/1.0/b-1.0-natives@jar.jar"},
    };
    for (const auto& [name, path] : cases) {
        auto result = Library::get_path_from_name(name);
        ASSERT_TRUE(result.ok()) << name << ": " << result.error().full_description();
        EXPECT_EQ(*result, path) << name;
    }
}

TEST(MavenPath, RefusesNamesThatAreShortOrLeaveTheDirectory) {
    // Besides names with too few parts, these would give an empty, "." or ".." path component, or
    // carry a slash or a NUL. "a:b:@jar" belongs here because its version is empty once "@jar" is
    // cut. The last name needs its explicit length of 7, as a view built from the literal alone
    // would end at the NUL.
    const std::string_view names[] = {"", "a", "a:b", ":b:1", ".a:b:1", "a.:b:1", "a..b:c:1", "a:..:1", "a:b:..", "a:b:.",
                                  "a:b:@jar", "a:b/c:1", "a:b:1/2", "a:b:1:x/y", "/etc:b:1", std::string_view("a:b\0c:1", 7)};
    for (std::string_view name : names) {
        auto result = Library::get_path_from_name(name);
        ASSERT_FALSE(result.ok()) << name << " gave " << *result;
        // Compares the name only up to its first NUL. Without one, find gives npos and substr
        // keeps the whole name. The closing quote is left out of the comparison.
        EXPECT_NE(result.error().full_description().find("Invalid library name \"" + std::string(name.substr(0, name.find('\0')))),
                  std::string::npos)
            << result.error().full_description();
    }
}

TEST(LibraryPath, NothingOnlyForDownloadsWithoutArtifact) {
    const fs::path libraries = "/data/libraries";
    const fs::path jar = libraries / "org/lwjgl/lwjgl/3.3.3/lwjgl-3.3.3.jar";
    // The address never shapes the path: "elsewhere.jar" still gives the jar named by the library.
    // Absent and null "downloads" both mean the name decides, while a "downloads" object without
    // an artifact means there is no main jar, even if it has classifiers.
    const std::pair<std::string_view, std::optional<fs::path>> cases[] = {
        {R"({"name":"org.lwjgl:lwjgl:3.3.3"})", jar},
        {R"({"name":"org.lwjgl:lwjgl:3.3.3","downloads":null})", jar},
        {R"({"name":"org.lwjgl:lwjgl:3.3.3","downloads":{"artifact":{"sha1":"x","url":"https://h/elsewhere.jar"}}})", jar},
        {R"({"name":"org.lwjgl:lwjgl:3.3.3","downloads":{}})", std::nullopt},
        {R"({"name":"org.lwjgl:lwjgl:3.3.3","downloads":{"classifiers":{"natives-macos":{"sha1":"x","url":"u"}}}})", std::nullopt},
    };
    for (const auto& [json, expected] : cases) {
        auto path = parse<Library>(json).get_library_path(libraries);
        // Having no jar is a success that holds nullopt, not an error, so the result and the
        // optional are checked separately.
        ASSERT_TRUE(path.ok()) << json;
        EXPECT_EQ(*path, expected) << json;
    }
    // A name that is too short is an error, and must not be mistaken for the "no jar" answer.
    EXPECT_FALSE(parse<Library>(R"({"name":"org.lwjgl:lwjgl"})").get_library_path(libraries).ok());
}

TEST(LibraryUrl, OwnBaseUnchangedElseTheOfficialRepository) {
    EXPECT_EQ(parse<Library>(R"({"name":"a:b:1","url":"https://maven.example/repo"})").get_url(), "https://maven.example/repo");
    // The final slash is neither added nor removed, so code that joins a path to this base has to
    // cope with both forms.
    EXPECT_EQ(parse<Library>(R"({"name":"a:b:1","url":"https://maven.example/repo/"})").get_url(), "https://maven.example/repo/");
    EXPECT_EQ(parse<Library>(R"({"name":"a:b:1"})").get_url(), build_settings::libraries_base_url());
    EXPECT_EQ(parse<Library>(R"({"name":"a:b:1","url":null})").get_url(), build_settings::libraries_base_url());
    EXPECT_TRUE(build_settings::libraries_base_url().starts_with("https://"));
    // A path can be appended directly to the default base, which an entry's own base does not
    // promise.
    EXPECT_TRUE(build_settings::libraries_base_url().ends_with("/"));
}

TEST(NativePath, ClassifierDirectoryAndTheAddressesLastSegment) {
    const fs::path libraries = "/data/libraries";
    const fs::path dir = libraries / "org/lwjgl/lwjgl-glfw/3.1.2";
    // The directory is that of the jar built from the name, then the classifier, then the text
    // after the address's last slash. Two of the addresses end in the same natives.jar, and only
    // the classifier directory keeps those files apart. An address without a slash is used whole.
    const std::tuple<std::string_view, std::string_view, fs::path> cases[] = {
        {"natives-macos", "https://libraries.example/org/lwjgl/lwjgl-glfw/3.1.2/lwjgl-glfw-3.1.2-natives-macos.jar",
         dir / "natives-macos" / "lwjgl-glfw-3.1.2-natives-macos.jar"},
        {"natives-osx", "https://h/a/natives.jar", dir / "natives-osx" / "natives.jar"},
        {"natives-macos-arm64", "https://h/b/natives.jar", dir / "natives-macos-arm64" / "natives.jar"},
        {"natives-macos", "plain-file.jar", dir / "natives-macos" / "plain-file.jar"},
    };
    for (const auto& [classifier, url, expected] : cases) {
        auto path = Library::get_native_path("org.lwjgl:lwjgl-glfw:3.1.2", libraries, classifier, url);
        ASSERT_TRUE(path.ok()) << url << ": " << path.error().full_description();
        EXPECT_EQ(*path, expected);
    }
}

TEST(NativePath, RefusesFileNamesAndClassifiersThatAreNotOneComponent) {
    // One fault in each row: a short name, an address whose last segment is empty, "..", or ".",
    // and a classifier that is "..", contains slashes, or is empty.
    const std::tuple<std::string_view, std::string_view, std::string_view> cases[] = {
        {"a:b", "natives-macos", "https://h/n.jar"},  {"a:b:1", "natives-macos", "https://h/dir/"},
        {"a:b:1", "natives-macos", "https://h/.."},   {"a:b:1", "natives-macos", "."},
        {"a:b:1", "..", "https://h/n.jar"},          {"a:b:1", "x/../..", "https://h/n.jar"},
        {"a:b:1", "", "https://h/n.jar"},
    };
    for (const auto& [name, classifier, url] : cases) {
        EXPECT_FALSE(Library::get_native_path(name, "/data/libraries", classifier, url).ok()) << name << " " << classifier << " " << url;
    }
}

TEST(LibraryJson, ReadsRealShapesAndWritesEveryKey) {
    const auto library = parse<Library>(R"({
        "downloads": {"artifact": {"path": "org/lwjgl/lwjgl/3.3.3/lwjgl-3.3.3.jar", "sha1": "29589b5f87ed335a6c7e7ee6a5775f81f97ecb84",
                                   "size": 785029, "url": "https://libraries.example/lwjgl-3.3.3.jar"},
                      "classifiers": {"natives-macos": {"sha1": "ab", "size": 1, "url": "https://h/m.jar"}}},
        "extract": {"exclude": ["META-INF/"]},
        "name": "org.lwjgl:lwjgl:3.3.3",
        "natives": {"osx": "natives-macos"},
        "rules": [{"action": "allow", "os": {"name": "osx"}}]
    })");
    EXPECT_EQ(library.name, "org.lwjgl:lwjgl:3.3.3");
    // Checks both levels before the line below follows them; either may be absent in a valid
    // library.
    ASSERT_TRUE(library.downloads && library.downloads->artifact);
    EXPECT_EQ(library.downloads->artifact->sha1, "29589b5f87ed335a6c7e7ee6a5775f81f97ecb84");
    EXPECT_EQ(library.natives->at("osx"), "natives-macos");
    // "extract", "size" and the artifact's "path" are read past and not written back. The
    // library's own "sha1" is a separate field from the artifact's, so it stays null here though
    // the artifact has one.
    EXPECT_EQ(json::write(library),
              R"({"name":"org.lwjgl:lwjgl:3.3.3","downloads":{"artifact":{"sha1":"29589b5f87ed335a6c7e7ee6a5775f81f97ecb84",)"
              R"("url":"https://libraries.example/lwjgl-3.3.3.jar"},"classifiers":{"natives-macos":{"sha1":"ab","url":"https://h/m.jar"}}},)"
              R"("rules":[{"action":"allow","os":{"name":"osx","arch":null},"features":null}],"url":null,"sha1":null,)"
              R"("natives":{"osx":"natives-macos"}})");
    EXPECT_EQ(json::write(parse<Library>(R"({"name":"a:b:1"})")),
              R"({"name":"a:b:1","downloads":null,"rules":null,"url":null,"sha1":null,"natives":null})");
    // An empty object is not the same as null "downloads": with it get_library_path gives no path,
    // with null it gives the jar.
    EXPECT_EQ(json::write(parse<LibraryDownloads>("{}")), R"({"artifact":null,"classifiers":null})");
}

TEST(LibraryJson, ReadingErrors) {
    // Errors inside nested objects keep the column of the whole text: the missing "url" is
    // reported at 52, where the artifact's brace closes, not at the end of the document. A value
    // of the wrong type is reported where it starts if it is a list, as at column 29, and at its
    // last character if it is null, as at column 12.
    const std::pair<std::string_view, std::string_view> cases[] = {
        {R"({"name":"a:b:1","downloads":{"artifact":{"sha1":"x"}}})", "missing field `url` at line 1 column 52"},
        {R"({"name":"a:b:1","downloads":{"artifact":{"url":"x"}}})", "missing field `sha1` at line 1 column 51"},
        {R"({"name":"a:b:1","name":"a:b:1"})", "duplicate field `name` at line 1 column 22"},
        {R"({"name":null})", "invalid type: null, expected a string at line 1 column 12"},
        {R"({"url":"x"})", "missing field `name` at line 1 column 11"},
        {R"({"name":"a:b:1","downloads":[]})", "invalid type: sequence, expected struct LibraryDownloads at line 1 column 29"},
        {R"({"name":"a:b:1","downloads":{"artifact":1}})", "invalid type: integer `1`, expected struct Download at line 1 column 41"},
        {R"([])", "invalid type: sequence, expected struct Library at line 1 column 1"},
    };
    for (const auto& [input, message] : cases) EXPECT_EQ(read_error<Library>(input), message) << input;
}

}  // namespace
}  // namespace shared::version
