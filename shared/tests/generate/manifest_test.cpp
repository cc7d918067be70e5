/*
 * Creates instances against fake services and compares the returned entry with the documents found
 * on disk. Most tests go through the fixture's create, which hands the official version list, the
 * loader endpoints and two temporary directories to create_new_instance; the last one calls
 * get_version_info directly on files it writes itself. The game's document comes first, then the
 * loader's, then the extra metadata, so a failure leaves the results of the earlier steps behind.
 * Later creations in a test see the files of earlier ones, and several tests depend on that.
 */
#include "generate/manifest.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "loader_generator/vanilla.hpp"
#include "logs/logs.hpp"
#include "runtime/runtime.hpp"
#include "support/fake_new_instance_services.hpp"
#include "support/log_lines.hpp"
#include "support/sha1_of.hpp"
#include "support/temp_dir.hpp"
#include "support/tree_snapshot.hpp"
#include "utils/connect_error.hpp"

namespace shared::generate {
namespace {

namespace fs = std::filesystem;
using test_support::read_all;
using test_support::sha1_of;

class InstanceCreationTest : public ::testing::Test {
protected:
    // The catalogues are published before any test body runs, because create reads the official
    // list from the same services.
    InstanceCreationTest() { services_.publish_catalogues(); }

    // Uses the list as the fake service publishes it. Tests that need altered entries, such as
    // unreachable addresses, call the other overload.
    Result<version::VersionInfo> create(const NewInstanceParams& params) {
        return create(params, services_.official.list().versions);
    }
    Result<version::VersionInfo> create(const NewInstanceParams& params, const std::vector<version::VersionInfo>& official) {
        return create_new_instance(params, official, launcher_dir_.path(), {services_.loaders.endpoints(), temp_dir_.path()},
                                   runtime_.context());
    }
    // The entry of one version document of the launcher directory, as a created instance names it.
    version::MetadataInfo document_entry(const std::string& id) const {
        // For id "1.20.1" this gives "versions/1.20.1/1.20.1.json" and the url
        // "empty-url/versions/1.20.1/1.20.1.json". The file is hashed at the time of the call, so
        // the helper is useful only after the creation that writes the document.
        const std::string rel = "versions/" + id + "/" + id + ".json";
        return {id, "empty-url/" + rel, sha1_of(read_all(launcher_dir_ / rel))};
    }

    // Members are destroyed in reverse order: the runtime goes first, while the directories and
    // the services still exist.
    test_support::FakeNewInstanceServices services_;
    test_support::TempDir launcher_dir_;
    test_support::TempDir temp_dir_;
    runtime::Runtime runtime_{"creation-test"};
};

// Forge and NeoForge run the javac-built installer on the machine's Java, hence the name.
using RealJavaInstanceCreationTest = InstanceCreationTest;

TEST_F(RealJavaInstanceCreationTest, EachLoaderGivesTheEntryOfItsDocumentsOnDisk) {
    struct Case {
        NewInstanceParams params;
        std::string id;
        std::optional<std::string> parent;
        std::vector<std::string> warnings;
    };
    // The plain case passes a loader version on purpose, to provoke the warning. The other cases
    // expect no warning at all.
    const std::vector<Case> cases{
        {{"1.20.1", "Vanilla", "0.15.11", "Plain"}, "1.20.1", std::nullopt, {"Ignoring loader version for vanilla version"}},
        {{"1.20.1", "Fabric", "0.15.11", "Fabric world"}, "fabric-loader-0.15.11-1.20.1", "1.20.1", {}},
        {{"1.20.1", "Forge", "47.1.0", "Forge world"}, "forge-1.20.1-47.1.0", "1.20.1", {}},
        {{"1.21.1", "NeoForge", "21.1.77", "Neo world"}, "neoforge-21.1.77", "1.21.1", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.params.loader);
        // A capture for each case keeps the warning of the first one out of the comparisons that
        // follow.
        logs::LogCapture log;
        const auto created = create(c.params);
        ASSERT_TRUE(created.ok()) << created.error().full_description();

        const version::MetadataInfo own = document_entry(c.id);
        EXPECT_EQ(created->id, own.id);  // the document's id, not the typed name
        EXPECT_EQ(created->url, own.url);
        EXPECT_EQ(created->sha1, own.sha1);
        EXPECT_EQ(created->name, c.params.instance_name);
        // The parent entry is also built from disk, so the recorded hash has to match the file
        // that was really written. A plain instance must have an empty list, not an entry with an
        // empty id.
        const std::vector<version::MetadataInfo> parents =
            c.parent ? std::vector<version::MetadataInfo>{document_entry(*c.parent)} : std::vector<version::MetadataInfo>{};
        EXPECT_EQ(created->inherits_from, parents);
        const std::string extra = "versions_extra/" + c.params.instance_name + ".json";
        EXPECT_EQ(created->extra_metadata_url, "empty-url/" + extra);
        EXPECT_EQ(created->extra_metadata_sha1, sha1_of(read_all(launcher_dir_ / extra)));
        EXPECT_EQ(test_support::log_lines(log, "launcher::app::new_instance_state"), c.warnings);
    }
    // The game's document as served; the Fabric profile as rewritten, not as served.
    EXPECT_EQ(document_entry("1.20.1").sha1, sha1_of(services_.official.document_bytes("1.20.1")));
    EXPECT_NE(document_entry("fabric-loader-0.15.11-1.20.1").sha1, sha1_of(test_support::kInheritingDocument));
}

TEST_F(InstanceCreationTest, InstancesOfOneGameVersionShareItsDocument) {
    const auto first = create({"1.20.1", "Vanilla", "", "First"});
    const auto second = create({"1.20.1", "Vanilla", "", "Second"});
    const auto fabric = create({"1.20.1", "Fabric", "0.15.11", "Third"});
    ASSERT_TRUE(first.ok() && second.ok() && fabric.ok());
    EXPECT_EQ(second->id, first->id);
    EXPECT_EQ(second->sha1, first->sha1);
    EXPECT_EQ(second->name, "Second");
    // The Fabric instance names the game's document as its parent, with the same hash as the plain
    // instances that use it directly.
    EXPECT_EQ(fabric->inherits_from.at(0).sha1, first->sha1);
    // Three creations, one request: the second and third reuse the document the first one put on
    // disk.
    EXPECT_EQ(services_.server.count(services_.official.document_path("1.20.1")), 1U);

    // A name used again is not checked here: its extra metadata is written anew.
    test_support::write_all(launcher_dir_ / "versions_extra/First.json", "edited");
    const auto again = create({"1.20.1", "Vanilla", "", "First"});
    ASSERT_TRUE(again.ok());
    EXPECT_EQ(*again, *first);
}

TEST_F(InstanceCreationTest, NamesVersionsAndLoadersAreCheckedBeforeAnyRequest) {
    struct Case {
        NewInstanceParams params;
        std::string message;
    };
    // Loader names are matched with their exact case, so "fabric" and "NEOFORGE" are as unknown as
    // an empty name. The first case is wrong in both version and loader, which shows which check
    // answers first.
    const std::vector<Case> cases{
        {{"0.0.1", "Quilt", "", "World"}, "Vanilla version not found"},  // the version is looked up first
        {{"1.20.1", "fabric", "0.15.11", "World"}, "Unknown loader"},
        {{"1.20.1", "NEOFORGE", "21.1.77", "World"}, "Unknown loader"},
        {{"1.20.1", "", "", "World"}, "Unknown loader"},
        {{"1.20.1", "Vanilla", "", "a/b"}, R"(Refused name "a/b": it must be a single path component)"},
        {{"1.20.1", "Vanilla", "", ".."}, R"(Refused name "..": it must be a single path component)"},
        {{"1.20.1", "Vanilla", "", ""}, R"(Refused name "": it must be a single path component)"},
    };
    for (const Case& c : cases) {
        logs::LogCapture log;
        const auto created = create(c.params);
        ASSERT_FALSE(created.ok()) << c.message;
        EXPECT_EQ(created.error().full_description(), c.message);
        EXPECT_TRUE(log.records().empty()) << c.message;
    }
    // The messages above are what a user reads; these two lines also fix the error values that
    // calling code can test for.
    EXPECT_TRUE(create({"0.0.1", "Quilt", "", "World"}).error().is(loader_generator::VanillaGeneratorError::VersionNotFound));
    EXPECT_TRUE(create({"1.20.1", "fabric", "", "World"}).error().is(CreationError::UnknownLoader));
    // Checked after all the cases, so a single request or directory made by any of them would show
    // here.
    EXPECT_EQ(services_.server.total(), 0U);
    EXPECT_FALSE(fs::exists(launcher_dir_ / "versions"));
}

TEST_F(InstanceCreationTest, FailuresOfTheStepsPassUnchangedAndLeaveWhatWasWritten) {
    std::vector<version::VersionInfo> unreachable = services_.official.list().versions;
    // Only the addresses change. The version is still found in the list, and the failure comes
    // from the download itself.
    for (auto& entry : unreachable) entry.url = test_support::offline_url("/" + entry.id + ".json");
    const auto offline = create({"1.20.1", "Vanilla", "", "World"}, unreachable);
    ASSERT_FALSE(offline.ok());
    EXPECT_TRUE(utils::is_connect_error(offline.error())) << offline.error().full_description();

    logs::LogCapture log;
    // The fake service answers 404 for this loader version. The game's document was fetched before
    // that, which is why it is on disk afterwards while the extra metadata is not.
    const auto no_profile = create({"1.20.1", "Fabric", "0.15.10", "World"});
    ASSERT_FALSE(no_profile.ok());
    EXPECT_EQ(no_profile.error().find_http()->status, 404);
    EXPECT_TRUE(fs::exists(launcher_dir_ / "versions/1.20.1/1.20.1.json"));
    EXPECT_FALSE(fs::exists(launcher_dir_ / "versions_extra/World.json"));
    EXPECT_TRUE(test_support::log_lines(log, "launcher::app::new_instance_state").empty());

    // Possible only while versions_extra does not exist as a directory, so neither of the two
    // creations above may have got as far as making it.
    test_support::write_all(launcher_dir_ / "versions_extra", "a file where the directory belongs");
    const auto no_extra = create({"1.20.1", "Vanilla", "", "World"});
    ASSERT_FALSE(no_extra.ok());
    EXPECT_EQ(no_extra.error().message(), "Failed to create directory");
}

// A Fabric profile's id comes from the service. One that names a game version of the official list
// (its document on disk or not) or a version another instance records (downloaded or not) ends the
// creation with a message saying why, and nothing under "versions" changes.
TEST_F(InstanceCreationTest, ALoaderDocumentTakesNoIdOfTheOfficialListNorOfAnotherInstance) {
    ASSERT_TRUE(create({"1.20.4", "Vanilla", "", "Older"}).ok());  // 1.20.4's document on disk
    // Puts the game's document on disk in advance. Otherwise the loop's first creation would add
    // it before the loader step fails, and the snapshots of "versions" would differ.
    ASSERT_TRUE(create({"1.20.1", "Vanilla", "", "Plain"}).ok());
    struct Case {
        std::string id;
        std::string message;
    };
    // The three ids cover a listed version with its document on disk, a listed version without
    // one, and an id known only from documents_in_use. The last has a message of its own, as the
    // official list says nothing about it.
    const std::vector<Case> cases{
        {"1.20.4", R"(Refused the loader's version document "1.20.4": it has the id of a game version of the official version list)"},
        {"1.21.1", R"(Refused the loader's version document "1.21.1": it has the id of a game version of the official version list)"},
        {"server-1.0", R"(Refused the loader's version document "server-1.0": another instance records a version of that id, whose document is not on disk yet)"},
    };
    int run = 0;
    for (const Case& c : cases) {
        const std::string loader_version = "0.16." + std::to_string(++run);  // a profile address of the case's own
        services_.loaders.fabric_profile("1.20.1", loader_version, test_support::inheriting_document(c.id));
        // Taken after the profile is published and just before the creation, so any difference
        // comes from the creation alone.
        const auto before = test_support::tree_snapshot(launcher_dir_ / "versions");

        NewInstanceParams params{"1.20.1", "Fabric", loader_version, "World"};
        params.documents_in_use = {"1.20.1", "server-1.0"};  // the operator's server-1.0 is not synchronised yet
        const auto created = create(params);
        ASSERT_FALSE(created.ok()) << c.id;
        EXPECT_EQ(created.error().full_description(), c.message);
        EXPECT_EQ(test_support::tree_snapshot(launcher_dir_ / "versions"), before) << c.id;
        EXPECT_FALSE(fs::exists(launcher_dir_ / "versions_extra/World.json"));
    }
}

TEST_F(InstanceCreationTest, TheEntryIsReadFromTheDocumentsOnDisk) {
    const auto run = [&](const std::vector<version::VersionMetadata>& documents) {
        return get_version_info(launcher_dir_.path(), "World", documents, runtime_.context());
    };
    version::VersionMetadata game;
    game.id = "1.20.1";

    // An entry needs at least one document to take its id from, so an empty list is an error with
    // its own value.
    const auto none = run({});
    ASSERT_FALSE(none.ok());
    EXPECT_TRUE(none.error().is(CreationError::NoChildMetadata));
    EXPECT_EQ(none.error().message(), "No child metadata");

    const auto missing = run({game});
    ASSERT_FALSE(missing.ok());  // the file error of hashing

    fs::create_directories(launcher_dir_ / "versions/1.20.1");
    // The text is not JSON, and the call still succeeds: the file is hashed as bytes, and the id
    // comes from the metadata passed in.
    test_support::write_all(launcher_dir_ / "versions/1.20.1/1.20.1.json", "the game's document");
    const auto without_extra = run({game});
    ASSERT_TRUE(without_extra.ok()) << without_extra.error().full_description();
    // The fields not named here keep their defaults, so without an extra metadata file the entry
    // has no extra url or hash and the call does not fail.
    EXPECT_EQ(*without_extra, (version::VersionInfo{.id = "1.20.1", .url = "empty-url/versions/1.20.1/1.20.1.json",
                                                    .sha1 = sha1_of("the game's document"), .name = "World"}));

    // Anything at the path counts, reached through a link.
    test_support::write_all(launcher_dir_ / "elsewhere.json", "extra");
    fs::create_directories(launcher_dir_ / "versions_extra");
    // The url names the link's own path, while the hash is that of the bytes the link leads to.
    fs::create_symlink(launcher_dir_ / "elsewhere.json", launcher_dir_ / "versions_extra/World.json");
    const auto linked = run({game});
    ASSERT_TRUE(linked.ok());
    EXPECT_EQ(linked->extra_metadata_url, "empty-url/versions_extra/World.json");
    EXPECT_EQ(linked->extra_metadata_sha1, sha1_of("extra"));
}

}  // namespace
}  // namespace shared::generate
