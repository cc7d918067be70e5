/*
 * Tests the Fabric loader list and the generator that turns a Fabric profile into a version
 * document on disk. A loopback server plays both the official game service and the Fabric service.
 * A generate run first makes sure of the game's document, then downloads the profile, checks its
 * id against the reserved ids and writes it in compact form. The tests look at the returned
 * metadata, the files, the request counts and the log lines.
 */
#include <gtest/gtest.h>

#include <memory>

#include "loader_generator/fabric.hpp"
#include "logs/logs.hpp"
#include "runtime/runtime.hpp"
#include "support/fake_official_service.hpp"
#include "support/log_lines.hpp"
#include "support/temp_dir.hpp"
#include "support/tree_snapshot.hpp"
#include "utils/connect_error.hpp"
#include "version/fixtures.hpp"

namespace shared::loader_generator {
namespace {

namespace fs = std::filesystem;
using test_support::read_all;

// The second entry has nothing but the keys that are needed, while the first is surrounded by
// others. Its intermediary also has a version, "1.20.1", which must not be mistaken for the
// loader's.
constexpr std::string_view kLoaderList = R"json([
    {"separator": ".", "build": 11, "loader": {"separator": ".", "build": 11, "maven": "net.fabricmc:fabric-loader:0.15.11", "version": "0.15.11", "stable": true},
     "intermediary": {"maven": "net.fabricmc:intermediary:1.20.1", "version": "1.20.1", "stable": true}},
    {"loader": {"version": "0.15.10", "stable": false}}
])json";

// Written out in full rather than built by the code under test, so a wrong address in the
// generator leads to an unregistered path. It also serves as the key for counting requests.
constexpr std::string_view kProfilePath = "/v2/versions/loader/1.20.1/0.15.11/profile/json";

// Each test starts with an empty launcher directory and no reserved ids, so an id is refused for
// being reserved only after a test fills reserved_.
class FabricTest : public ::testing::Test {
protected:
    FabricTest() {
        server_->body("/v2/versions/loader/1.20.1", std::string(kLoaderList), "application/json");
        server_->body(std::string(kProfilePath), std::string(test_support::kInheritingDocument), "application/json");
    }

    // Only the Fabric address is replaced, as the generator under test needs no other loader
    // service.
    LoaderEndpoints endpoints() const {
        LoaderEndpoints endpoints;
        endpoints.fabric_meta = server_->url("");
        return endpoints;
    }
    // Builds a new generator for each call, so what a test has put into reserved_ by then applies
    // to that run. The call goes through the VersionGenerator interface, as for any other loader.
    Result<GeneratorResult> generate(const std::string& game_version, const std::string& loader_version) {
        const std::unique_ptr<VersionGenerator> generator =
            std::make_unique<FabricGenerator>("Fabric world", official_.entry(game_version), loader_version, endpoints(), reserved_);
        return generator->generate(launcher_dir_.path(), runtime_.context());
    }
    // The id appears twice, as directory and as file name: "1.20.1" gives
    // versions/1.20.1/1.20.1.json.
    fs::path document_file(const std::string& id) const { return launcher_dir_ / "versions" / id / (id + ".json"); }

    // Must stay ahead of official_, which is constructed from it; members are initialised in the
    // order of declaration.
    std::unique_ptr<test_support::TestServer> server_ = std::make_unique<test_support::TestServer>();
    test_support::FakeOfficialService official_{*server_};
    test_support::TempDir launcher_dir_;
    ReservedIds reserved_;
    runtime::Runtime runtime_{"fabric-test"};
};

// The order of the service is kept as it stands, with no sorting by version or by the stable flag.
// An empty list is a valid answer.
TEST_F(FabricTest, LoaderListKeepsOrderAndIgnoresOtherKeys) {
    const auto list = FabricVersionsMeta::fetch(server_->url(""), "1.20.1", runtime_.context());
    ASSERT_TRUE(list.ok()) << list.error().full_description();
    EXPECT_EQ(*list, (std::vector<FabricVersionMeta>{{{"0.15.11"}}, {{"0.15.10"}}}));
    EXPECT_EQ(FabricVersionsMeta::from_bytes("[]").value(), std::vector<FabricVersionMeta>{});
}

// One bad entry spoils the whole list: in the first case a good entry comes before the broken one,
// yet nothing is returned. Unknown keys are tolerated, but missing, repeated or wrongly typed ones
// are not.
TEST_F(FabricTest, MalformedListsFailWhole) {
    const std::pair<std::string_view, std::string_view> cases[] = {
        {R"([{"loader":{"version":"1"}},{"intermediary":{}}])", "missing field `loader` at line 1 column 47"},
        {R"([{"loader":{"stable":true}}])", "missing field `version` at line 1 column 26"},
        {R"([{"loader":{"version":"1","version":"2"}}])", "duplicate field `version` at line 1 column 35"},
        {R"([{"loader":"0.15.11"}])", "invalid type: string \"0.15.11\", expected struct FabricVersionLoader at line 1 column 20"},
        {R"(["0.15.11"])", "invalid type: string \"0.15.11\", expected struct FabricVersionMeta at line 1 column 10"},
        {R"({"loader":{}})", "invalid type: map, expected a sequence at line 1 column 1"},
    };
    for (const auto& [body, message] : cases) {
        const auto list = FabricVersionsMeta::from_bytes(body);
        ASSERT_FALSE(list.ok()) << body;
        EXPECT_EQ(list.error().message(), message);
    }
}

// A status from the service and a connection that never came about have to stay distinguishable:
// the first carries the number, the second satisfies is_connect_error.
TEST_F(FabricTest, ListFetchFailuresAreClassified) {
    server_->status("/v2/versions/loader/9.9", 404);
    server_->status("/v2/versions/loader/9.8", 500);
    for (const auto& [version, status] : {std::pair{"9.9", 404L}, std::pair{"9.8", 500L}}) {
        const auto list = FabricVersionsMeta::fetch(server_->url(""), version, runtime_.context());
        ASSERT_FALSE(list.ok());
        ASSERT_NE(list.error().find_http(), nullptr);
        EXPECT_EQ(list.error().find_http()->status, status);
    }
    const auto offline = FabricVersionsMeta::fetch(test_support::offline_url(""), "1.20.1", runtime_.context());
    ASSERT_FALSE(offline.ok());
    EXPECT_TRUE(utils::is_connect_error(offline.error()));
}

// Runs the generator twice in the same directory to show which document is downloaded again and
// which is reused.
TEST_F(FabricTest, GeneratesTheGameDocumentAndACompactProfileOnEveryRun) {
    logs::LogCapture log;
    const auto first = generate("1.20.1", "0.15.11");
    ASSERT_TRUE(first.ok()) << first.error().full_description();
    // The game's document comes first and the profile that inherits from it second.
    ASSERT_EQ(first->metadata.size(), 2U);
    EXPECT_EQ(first->metadata[0].id, "1.20.1");
    EXPECT_EQ(first->metadata[1].id, "fabric-loader-0.15.11-1.20.1");
    EXPECT_EQ(first->metadata[1].inherits_from, "1.20.1");

    const std::string profile = read_all(document_file("fabric-loader-0.15.11-1.20.1"));
    // The file is the parsed record written out again, not the bytes of the answer. The expected
    // text therefore takes the same way through from_text and to_json.
    EXPECT_EQ(profile, version::VersionMetadata::from_text(test_support::kInheritingDocument)->to_json());
    EXPECT_EQ(profile.find("releaseTime"), std::string::npos);  // keys outside the record are gone
    EXPECT_NE(profile.find(R"("inheritsFrom":"1.20.1")"), std::string::npos);

    // The whole sequence is compared, so an additional line from this log target would fail the
    // test too.
    EXPECT_EQ(test_support::log_lines(log, "shared::loader_generator::fabric"), (std::vector<std::string>{"Generating Fabric instance \"Fabric world\", minecraft version 1.20.1",
                                               "Downloading vanilla version metadata", "Downloading Fabric version metadata",
                                               "Fabric version \"Fabric world\" generated"}));

    // The profile on disk is overwritten to show that a second run restores it from the service.
    // This is why its address is counted twice and that of the game's document once.
    test_support::write_all(document_file("fabric-loader-0.15.11-1.20.1"), "stale");
    const auto second = generate("1.20.1", "0.15.11");
    ASSERT_TRUE(second.ok()) << second.error().full_description();
    EXPECT_EQ(read_all(document_file("fabric-loader-0.15.11-1.20.1")), profile);
    EXPECT_EQ(server_->count(std::string(kProfilePath)), 2U);
    EXPECT_EQ(server_->count(official_.document_path("1.20.1")), 1U);  // the game's document is reused
}

// Version texts go into the address as single segments, so a blank is sent as "%20". The handler
// is registered under the decoded path, while targets() shows what was really requested.
TEST_F(FabricTest, VersionTextsArePathSegments) {
    server_->status("/v2/versions/loader/1.14 Pre-Release 1/0.15.11/profile/json", 404);
    const auto blank = generate("1.14 Pre-Release 1", "0.15.11");
    ASSERT_FALSE(blank.ok());
    EXPECT_EQ(blank.error().find_http()->status, 404);
    EXPECT_EQ(server_->targets().back(), "/v2/versions/loader/1.14%20Pre-Release%201/0.15.11/profile/json");
    // The game's document is written before the profile is requested, so a failure there leaves it
    // in place. On disk the id keeps its blanks.
    EXPECT_TRUE(fs::exists(document_file("1.14 Pre-Release 1")));  // the game's document stays

    // No check stops the empty version beforehand: the two slashes in a row show that the request
    // was sent.
    const auto empty = generate("1.20.1", "");  // an empty segment; the service's answer decides
    ASSERT_FALSE(empty.ok());
    EXPECT_EQ(server_->targets().back(), "/v2/versions/loader/1.20.1//profile/json");
}

// The answer is well-formed JSON but lacks the rest of a version document, so it counts as a
// decoding error. Not even the directory for the id may be left behind.
TEST_F(FabricTest, AProfileThatIsNoVersionDocumentIsNotWritten) {
    server_->body("/v2/versions/loader/1.20.1/0.1/profile/json", R"({"id":"fabric-loader-0.1-1.20.1"})", "application/json");
    const auto result = generate("1.20.1", "0.1");
    ASSERT_FALSE(result.ok());
    EXPECT_EQ(result.error().find_http()->kind, HttpErrorKind::Decode);
    EXPECT_FALSE(fs::exists(launcher_dir_ / "versions/fabric-loader-0.1-1.20.1"));
}

// The profile's id comes from the service: it may not take the place of a game document (its own
// game version's, which it would name as its own parent, or any other of the official list, on
// disk or not), nor of a document another instance records (on disk with other content, or not
// downloaded yet), nor leave the versions directory. A refused profile changes nothing there.
TEST_F(FabricTest, AProfileWhoseIdWouldTakeAnotherDocumentsPlaceIsRefused) {
    const std::string other_instances = "{\"id\":\"fabric-loader-0.15.11-1.20.1\",\"note\":\"another instance's\"}";
    const std::string compact = version::VersionMetadata::from_text(test_support::kInheritingDocument)->to_json();
    // One profile id, the state of the disk before the run and the expected verdict.
    struct Case {
        const char* name;
        std::string id;
        std::optional<std::string> on_disk;  // at "versions/<id>/<id>.json" before the run
        // Empty when no LoaderDocumentError is expected. This covers the accepted ids and also
        // "../escaped", which fails with a different error.
        std::optional<LoaderDocumentError> refused;
    };
    // An id in use is accepted only if the document already on disk equals the one to be written,
    // since nothing changes then for the other instance. With no file to compare, the same id is
    // refused.
    const Case cases[] = {
        {"the game version", "1.20.1", std::nullopt, LoaderDocumentError::SameAsGameVersion},
        {"another game version on disk", "1.20.4", official_.document_bytes("1.20.4"), LoaderDocumentError::OfficialGameVersion},
        {"another game version not on disk", "1.20.4", std::nullopt, LoaderDocumentError::OfficialGameVersion},
        {"a game version with blanks", "1.14 Pre-Release 1", std::nullopt, LoaderDocumentError::OfficialGameVersion},
        {"another instance's document", "fabric-loader-0.15.11-1.20.1", other_instances, LoaderDocumentError::InUse},
        {"another instance's with the same bytes", "fabric-loader-0.15.11-1.20.1", compact, std::nullopt},
        {"another instance's not on disk yet", "fabric-loader-0.15.11-1.20.1", std::nullopt, LoaderDocumentError::InUse},
        {"an operator's version not downloaded yet", "server-1.0", std::nullopt, LoaderDocumentError::InUse},
        {"an id no one uses", "fabric-loader-0.16.0-1.20.1", std::nullopt, std::nullopt},
        {"not one path component", "../escaped", std::nullopt, std::nullopt},
    };
    // Runs while reserved_ is still empty. Later runs find the game's document in place, so the
    // snapshots differ only by what the profile adds.
    ASSERT_TRUE(generate("1.20.1", "0.15.11").ok());  // the game's document
    // The game version is in use as well, yet its case expects SameAsGameVersion, so that verdict
    // has to come before the more general ones.
    reserved_.in_use = {"1.20.1", "fabric-loader-0.15.11-1.20.1", "server-1.0"};
    for (const auto& entry : official_.list().versions) reserved_.game_versions.insert(entry.id);
    int run = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Removes what earlier cases left behind. Otherwise a document written by an accepted case
        // could change the verdict of the next one. The game's own document stays, as every run
        // needs it.
        for (const Case& other : cases) {
            if (other.id != "1.20.1") fs::remove_all(document_file(other.id).parent_path());
        }
        const std::string served = test_support::inheriting_document(c.id);
        // The first case uses 0.16.1, the second 0.16.2 and so on. The version asked for has no
        // bearing on the verdict, which depends on the id inside the served document.
        const std::string loader_version = "0.16." + std::to_string(++run);  // a profile address of the case's own
        server_->body("/v2/versions/loader/1.20.1/" + loader_version + "/profile/json", served, "application/json");
        if (c.on_disk) {
            fs::create_directories(document_file(c.id).parent_path());
            test_support::write_all(document_file(c.id), *c.on_disk);
        }
        // Taken after the case's own file is written, so that file belongs to the state a refusal
        // must leave untouched.
        const auto before = test_support::tree_snapshot(launcher_dir_ / "versions");

        const auto result = generate("1.20.1", loader_version);
        // The path that is not a single component has no LoaderDocumentError, so it has to be
        // excluded here by name.
        const bool accepted = !c.refused && c.id != "../escaped";
        ASSERT_EQ(result.ok(), accepted) << (result.ok() ? "" : result.error().full_description());
        if (c.refused) {
            EXPECT_TRUE(result.error().is(*c.refused)) << result.error().full_description();
        }
        if (accepted) {
            EXPECT_EQ(read_all(document_file(c.id)), version::VersionMetadata::from_text(served)->to_json());
        } else {
            // Compares the whole tree, which also catches stray directories and temporary files,
            // not just a changed document.
            EXPECT_EQ(test_support::tree_snapshot(launcher_dir_ / "versions"), before);
        }
        // Checked for every case, because the snapshot covers only the versions directory and
        // would miss a file written beside it.
        EXPECT_FALSE(fs::exists(launcher_dir_ / "escaped"));
    }
}

}  // namespace
}  // namespace shared::loader_generator
