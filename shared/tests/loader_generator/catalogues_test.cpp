/*
 * Exercises the three loader catalogues: the Forge promotions, the Forge version map and the
 * NeoForge Maven metadata. Plain tests feed literal text to the readers and pin lookup rules and
 * exact error messages. The fixture tests fetch the same documents from a loopback server, through
 * redirects and failures, so that transport errors and decoding errors can be told apart. The last
 * test pins loader names and the texts of the Forge errors.
 */
#include <gtest/gtest.h>

#include <functional>

#include "loader_generator/forge_maven_metadata.hpp"
#include "loader_generator/forge_promotions.hpp"
#include "loader_generator/loader.hpp"
#include "loader_generator/neoforge_maven_metadata.hpp"
#include "runtime/runtime.hpp"
#include "support/test_server.hpp"
#include "utils/connect_error.hpp"

namespace shared::loader_generator {
namespace {

using Strings = std::vector<std::string>;

// Fills the structure directly instead of going through from_text, so the matching tests do not
// depend on the XML reader. The versions keep the order given, which matters because the matching
// result depends on it.
NeoforgeMavenMetadata neoforge_list(Strings versions) {
    NeoforgeMavenMetadata metadata;
    metadata.versioning.versions.version = std::move(versions);
    return metadata;
}

// The leading "1." of a game version is dropped and the next two parts form the prefix, so
// "1.21.1" looks for "21.1". A missing third part counts as 0, which is why "1.21" finds "21.0.1"
// and not "21.1.1".
TEST(NeoforgeMatching, AGameVersionOwnsItsPrefixUpToADotOrDash) {
    const NeoforgeMavenMetadata list =
        neoforge_list({"20.4.1-beta", "20.4.237", "21.0.1", "21.1.1", "21.1.10", "21.10.2", "21.1x", "21.1-rc1"});
    // The expected lists are in reverse catalogue order, not sorted by number: "21.1-rc1" comes
    // first for "1.21.1" because it is the last entry of the list. Texts with too few parts give
    // an empty result, not an error.
    const std::pair<std::string, Strings> cases[] = {
        {"1.21.1", {"21.1-rc1", "21.1.10", "21.1.1"}},  // not 21.10.2 nor 21.1x
        {"1.21", {"21.0.1"}},
        {"1.20.4", {"20.4.237", "20.4.1-beta"}},
        {"1.21.1.5", {"21.1-rc1", "21.1.10", "21.1.1"}},  // parts after the third are ignored
        {"1.21.10", {"21.10.2"}},
        {"1", {}},
        {"", {}},
        {"1..1", {}},  // prefix ".1"
    };
    // The game version is streamed because the loop shares one source line, so a failure would
    // otherwise not show which case broke.
    for (const auto& [game_version, expected] : cases) EXPECT_EQ(list.get_matching_versions(game_version), expected) << game_version;
}

// A Forge version is found by joining game and loader version with a dash and comparing the whole
// text with the entries under that game version. No prefix counts as a match, so "47.1" does not
// find "1.20.1-47.1.0".
TEST(VersionLists, HasVersionComparesWholeTexts) {
    // The entry under 1.20.2 carries the 1.20.1 prefix on purpose. It shows that the lookup goes
    // by the key first and does not search the other lists.
    const ForgeMavenMetadata forge{{{"1.20.1", {"1.20.1-47.1.0", "1.20.1-"}}, {"1.20.2", {"1.20.1-47.2.0"}}}};
    const std::tuple<std::string, std::string, bool> forge_cases[] = {
        {"1.20.1", "47.1.0", true},
        {"1.20.1", "47.2.0", false},  // listed under 1.20.2 only
        {"1.20.1", "", true},         // the text "1.20.1-" itself
        {"1.20.2", "", false},
        {"1.20.3", "47.1.0", false},
        {"1.20.1", "47.1", false},
        {"", "", false},
    };
    for (const auto& [game, version, expected] : forge_cases) EXPECT_EQ(forge.has_version(game, version), expected) << game << " " << version;

    // An empty version gets no special treatment: it is present exactly when the list holds an
    // empty entry.
    EXPECT_TRUE(neoforge_list({"21.1.77", ""}).has_version(""));
    EXPECT_FALSE(neoforge_list({"21.1.77"}).has_version(""));
    EXPECT_FALSE(neoforge_list({"21.1.77"}).has_version("21.1.7"));
    EXPECT_TRUE(neoforge_list({"21.1.77"}).has_version("21.1.77"));
}

// The key is game version, dash and kind, as in "1.20.1-latest". The comparison is case-sensitive,
// and a missing key gives nullopt rather than falling back to the other kind: 1.7.10 has a latest
// entry but no recommended one.
TEST(ForgePromotionsLookup, ReadsTheKeyOfGameVersionAndKind) {
    const auto promotions = ForgePromotions::from_bytes(
        R"({"homepage":"https://files.example/","promos":{"1.20.1-recommended":"47.2.0","1.20.1-latest":"47.3.0","1.7.10-latest":"10.13.4.1614"}})");
    ASSERT_TRUE(promotions.ok()) << promotions.error().full_description();
    const std::tuple<std::string, std::string, std::optional<std::string>> cases[] = {
        {"1.20.1", "recommended", "47.2.0"},
        {"1.20.1", "latest", "47.3.0"},
        {"1.7.10", "recommended", std::nullopt},
        {"1.21", "latest", std::nullopt},
        {"1.20.1", "Latest", std::nullopt},
    };
    for (const auto& [game, kind, expected] : cases) EXPECT_EQ(promotions->get_latest_version(game, kind), expected) << game << kind;
}

// Pins message texts with their positions, so a change of the JSON or XML reader that alters the
// wording shows up here.
TEST(CatalogueReading, MalformedDocumentsFailAndOthersRead) {
    // The column is the last character read when the problem is known. A missing field is reported
    // at the closing brace, column 16 of a 16-character body, and a duplicate field at the closing
    // quote of the second key, column 21.
    const std::pair<std::string_view, std::string_view> promotion_failures[] = {
        {R"({"homepage":"x"})", "missing field `promos` at line 1 column 16"},
        {R"({"promos":{},"promos":{}})", "duplicate field `promos` at line 1 column 21"},
        {R"({"promos":{"1.20.1-latest":47}})", "invalid type: integer `47`, expected a string at line 1 column 29"},
        {R"([])", "invalid type: sequence, expected struct ForgePromotions at line 1 column 1"},
    };
    for (const auto& [body, message] : promotion_failures) EXPECT_EQ(ForgePromotions::from_bytes(body).error().message(), message);

    // Repeated keys are treated differently here than in the promotions document: game versions
    // are map keys, so the later list replaces the earlier one as a whole instead of failing or
    // being merged.
    const auto forge = ForgeMavenMetadata::from_bytes(R"({"1.20.1":["1.20.1-1"],"1.7.10":[],"1.20.1":["1.20.1-2","1.20.1-3"]})");
    ASSERT_TRUE(forge.ok()) << forge.error().full_description();
    EXPECT_EQ(forge->versions.at("1.20.1"), (Strings{"1.20.1-2", "1.20.1-3"}));  // the later entry
    EXPECT_EQ(ForgeMavenMetadata::from_bytes(R"({"1.20.1":"1.20.1-1"})").error().message(),
              "invalid type: string \"1.20.1-1\", expected a sequence at line 1 column 20");
    EXPECT_EQ(ForgeMavenMetadata::from_bytes(R"({"1.20.1":[1]})").error().message(),
              "invalid type: integer `1`, expected a string at line 1 column 12");

    // The attribute, groupId, latest and lastUpdated are there to be skipped. Only the version
    // elements reach list(), in document order.
    const auto neoforge = NeoforgeMavenMetadata::from_text(
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<metadata modelVersion=\"1.1.0\"><groupId>net.neoforged</groupId>"
        "<versioning><latest>21.1.77</latest><versions><version>20.4.237</version><version>21.1.77</version></versions>"
        "<lastUpdated>20241001</lastUpdated></versioning></metadata>");
    ASSERT_TRUE(neoforge.ok()) << neoforge.error().full_description();
    EXPECT_EQ(neoforge->list(), (Strings{"20.4.237", "21.1.77"}));
    // A versions element without children is an error, not an empty catalogue. In the mismatch
    // case the closing tag starts at offset 42, and offset 44 is its name, just after the two
    // characters "</".
    const std::pair<std::string_view, std::string_view> xml_failures[] = {
        {"<metadata><groupId>x</groupId></metadata>", "missing field `versioning`"},
        {"<metadata><versioning><latest>1</latest></versioning></metadata>", "missing field `versions`"},
        {"<metadata><versioning><versions></versions></versioning></metadata>", "missing field `version`"},
        {"<metadata><versioning><versions><version>1</versions>", "Start-end tags mismatch at offset 44"},
        {"", "No document element found at offset 0"},
    };
    for (const auto& [body, message] : xml_failures) EXPECT_EQ(NeoforgeMavenMetadata::from_text(body).error().message(), message) << body;
}

// The server and the runtime are built anew for each test, so the paths registered by one test do
// not answer in another.
class CatalogueFetchTest : public ::testing::Test {
protected:
    // The three fetches against one base address; each yields its error, or nothing.
    std::vector<std::optional<Error>> fetch_all(const std::string& files_base, const std::string& maven_base) {
        // Drops the value and keeps only the error, which lets three results of different types
        // share one vector.
        auto error_of = [](auto result) -> std::optional<Error> {
            if (result.ok()) return std::nullopt;
            return std::move(result).error();
        };
        // The order is fixed: promotions, Forge versions, NeoForge versions. Tests pick results by
        // index, so a new fetch belongs at the end.
        return {error_of(ForgePromotions::fetch(files_base, runtime_.context())),
                error_of(ForgeMavenMetadata::fetch(files_base, runtime_.context())),
                error_of(NeoforgeMavenMetadata::fetch(maven_base, runtime_.context()))};
    }

    test_support::TestServer server_;
    runtime::Runtime runtime_{"catalogue-test"};
};

// Covers the whole range of transport outcomes: a direct answer, a redirect, an HTTP status and a
// refused connection.
TEST_F(CatalogueFetchTest, FetchesFollowRedirectsAndReportStatusesAndClosedPorts) {
    server_.body("/forge/net/minecraftforge/forge/promotions_slim.json", R"({"promos":{"1.20.1-latest":"47.3.0"}})", "application/json");
    server_.body("/forge/net/minecraftforge/forge/maven-metadata.json", R"({"1.20.1":["1.20.1-47.3.0"]})", "application/json");
    server_.body("/neo/releases/net/neoforged/neoforge/maven-metadata.xml",
                 "<metadata><versioning><versions><version>21.1.77</version></versions></versioning></metadata>", "application/xml");
    for (const char* path : {"/moved/net/minecraftforge/forge/promotions_slim.json", "/moved/net/minecraftforge/forge/maven-metadata.json",
                             "/moved-neo/releases/net/neoforged/neoforge/maven-metadata.xml"}) {
        // Swaps the first path segment and answers 302. For "/moved/net/x" the second slash is at
        // position 6, so "/moved" is replaced and the target becomes "/forge/net/x". The prefix
        // test looks for "/moved-neo", since "/moved" alone would fit both.
        server_.handle(path, [this](const httplib::Request& request, httplib::Response& response) {
            std::string target = request.path;
            target.replace(0, target.find('/', 1), target.starts_with("/moved-neo") ? "/neo" : "/forge");
            response.set_redirect(server_.url(target), 302);
        });
    }

    // The same assertions run for the direct and the moved addresses, so a redirected fetch must
    // end in the same content.
    for (const auto& [files, maven] : {std::pair{std::string("/forge"), std::string("/neo")}, std::pair{std::string("/moved"), std::string("/moved-neo")}}) {
        const auto promotions = ForgePromotions::fetch(server_.url(files), runtime_.context());
        ASSERT_TRUE(promotions.ok()) << promotions.error().full_description();
        EXPECT_EQ(promotions->get_latest_version("1.20.1", "latest"), "47.3.0");
        const auto forge = ForgeMavenMetadata::fetch(server_.url(files), runtime_.context());
        ASSERT_TRUE(forge.ok()) << forge.error().full_description();
        EXPECT_TRUE(forge->has_version("1.20.1", "47.3.0"));
        const auto neoforge = NeoforgeMavenMetadata::fetch(server_.url(maven), runtime_.context());
        ASSERT_TRUE(neoforge.ok()) << neoforge.error().full_description();
        EXPECT_TRUE(neoforge->has_version("21.1.77"));
    }

    // Nothing is registered under "/absent". Each fetch has to keep the 404 in its error instead
    // of returning an empty catalogue.
    for (const auto& error : fetch_all(server_.url("/absent"), server_.url("/absent"))) {
        ASSERT_TRUE(error.has_value());
        ASSERT_NE(error->find_http(), nullptr);
        EXPECT_EQ(error->find_http()->status, 404);
    }
    // Without an answer there is no status to look at, so these failures are recognised by
    // is_connect_error.
    for (const auto& error : fetch_all(test_support::offline_url(""), test_support::offline_url(""))) {
        ASSERT_TRUE(error.has_value());
        EXPECT_TRUE(utils::is_connect_error(*error)) << error->full_description();
    }
}

// The server answers with success, but the content cannot be read. That must still be an HTTP
// error, of the kind Decode, so it carries both the request and the reason.
TEST_F(CatalogueFetchTest, BodiesThatDoNotReadAreDecodingErrors) {
    server_.body("/bad/net/minecraftforge/forge/promotions_slim.json", "<html/>", "text/html");
    server_.body("/bad/net/minecraftforge/forge/maven-metadata.json", "[]", "application/json");
    server_.body("/bad/releases/net/neoforged/neoforge/maven-metadata.xml", "<metadata/>", "application/xml");
    // The byte E9 opens a three-byte sequence in UTF-8, but "<" follows it, so the body is not
    // valid text. It fails before any XML is looked at.
    server_.body("/latin1/releases/net/neoforged/neoforge/maven-metadata.xml", "<metadata>\xE9</metadata>", "application/xml");
    auto errors = fetch_all(server_.url("/bad"), server_.url("/bad"));
    // Becomes index 3, after the three results of fetch_all, and is checked by the same loop.
    errors.push_back(NeoforgeMavenMetadata::fetch(server_.url("/latin1"), runtime_.context()).error());
    for (const auto& error : errors) {
        ASSERT_TRUE(error.has_value());
        ASSERT_NE(error->find_http(), nullptr);
        EXPECT_EQ(error->find_http()->kind, HttpErrorKind::Decode) << error->full_description();
    }
    // The reader's own message is kept as the cause, below the HTTP error that wraps it.
    EXPECT_EQ(errors[2]->cause()->message(), "missing field `versioning`");
    EXPECT_EQ(errors[3]->cause()->message(), "stream did not contain valid UTF-8");
}

// These texts are compared literally, so rewording one means changing it here as well.
TEST(ForgeErrors, TextsAndDebugForms) {
    EXPECT_EQ(display_name(Loader::Forge), "Forge");
    EXPECT_EQ(display_name(Loader::Neoforge), "Neoforge");
    EXPECT_EQ(lower_name(Loader::Neoforge), "neoforge");
    EXPECT_EQ(Error(ForgeError::NoForgeProfiles).message(), "No forge profiles found");
    const ForgeVersionNotFound not_found{"47.2.0", "1.20.1"};
    EXPECT_EQ(not_found.debug_string(), R"(ForgeVersionNotFound("47.2.0", "1.20.1"))");
    const Error error = not_found.to_error();
    EXPECT_EQ(error.message(), "Forge version 47.2.0 not found for minecraft 1.20.1");
    // The structure with the two versions turns into an error that still compares equal to the
    // plain enum value, so callers can test for the kind without parsing the message.
    EXPECT_TRUE(error.is(ForgeError::ForgeVersionNotFound));
    // Quotes inside a value are escaped in the debug form. The extra parentheses keep the comma
    // between the braces from splitting the macro argument.
    EXPECT_EQ((ForgeVersionNotFound{"a\"b", ""}.debug_string()), R"(ForgeVersionNotFound("a\"b", ""))");
}

}  // namespace
}  // namespace shared::loader_generator
