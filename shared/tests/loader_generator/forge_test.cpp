/*
 * Runs the Forge and NeoForge generators against version lists from a local fake service and
 * checks how a chosen version is resolved, how failures are reported and what may be copied into
 * the launcher directory. The constructor registers the lists, and the tests then look at the
 * returned result, the captured log lines and the files on disk. The last test writes a finished
 * work directory by hand and changes the reserved ids between runs.
 */
#include <gtest/gtest.h>

#include "loader_generator/forge_fixture.hpp"
#include "support/temp_dir.hpp"
#include "support/tree_snapshot.hpp"

namespace shared::loader_generator {
namespace {

namespace fs = std::filesystem;

class ForgeGeneratorTest : public ForgeFixture {
protected:
    ForgeGeneratorTest() {
        // Forge entries are grouped by game version and start with it, and the 1.7.10 entry ends
        // with it as well. The a/b entry is listed so that a choice of "a/b" is found and the run
        // gets as far as checking the name.
        services_.forge_versions(R"({"1.20.1":["1.20.1-47.1.0","1.20.1-47.2.0","1.20.1-a/b"],"1.7.10":["1.7.10-10.13.4.1614-1.7.10"]})");
        services_.neoforge_versions({"21.1.76", "21.1.77"});
    }
};

TEST_F(ForgeGeneratorTest, AForgeVersionIsFoundAsChosenOrInItsSecondForm) {
    // For game 1.7.10 the choice 10.13.4.1614 gives 1.7.10-10.13.4.1614, which is not listed; with
    // the game version added at the end it is, so 10.13.4.1614-1.7.10 is the result. Choosing that
    // longer form directly must give the same.
    const std::tuple<std::string, std::string, std::string> cases[] = {
        {"1.20.1", "47.2.0", "47.2.0"},
        {"1.7.10", "10.13.4.1614", "10.13.4.1614-1.7.10"},
        {"1.7.10", "10.13.4.1614-1.7.10", "10.13.4.1614-1.7.10"},
    };
    for (const auto& [game, chosen, resolved] : cases) {
        EXPECT_EQ(generator(Loader::Forge, game, chosen).resolve_loader_version(runtime_.context()).value(), resolved) << chosen;
    }
    EXPECT_EQ(generator(Loader::Neoforge, "1.21.1", "21.1.77").resolve_loader_version(runtime_.context()).value(), "21.1.77");
}

TEST_F(ForgeGeneratorTest, AVersionTheListLacksFailsWithTheVersionAsChosen) {
    // Besides unknown versions, the cases cover an empty choice, a game version with no key in the
    // Forge list, and a NeoForge choice ending in the game version, which is not cut down to the
    // listed 21.1.77.
    const std::tuple<Loader, std::string, std::string, std::string> cases[] = {
        {Loader::Forge, "1.20.1", "47.9.9", "Forge version 47.9.9 not found for minecraft 1.20.1"},
        {Loader::Forge, "1.20.1", "", "Forge version  not found for minecraft 1.20.1"},
        {Loader::Forge, "1.21.1", "47.2.0", "Forge version 47.2.0 not found for minecraft 1.21.1"},
        {Loader::Neoforge, "1.21.1", "21.1.78", "Neoforge version 21.1.78 not found for minecraft 1.21.1"},
        {Loader::Neoforge, "1.21.1", "21.1.77-1.21.1", "Neoforge version 21.1.77-1.21.1 not found for minecraft 1.21.1"},
    };
    for (const auto& [loader, game, chosen, logged] : cases) {
        // A new capture per case keeps earlier lines out of the comparisons below.
        logs::LogCapture log;
        const auto result = generate(loader, game, chosen);
        ASSERT_FALSE(result.ok()) << chosen;
        EXPECT_TRUE(result.error().is(ForgeError::ForgeVersionNotFound));
        EXPECT_EQ(result.error().message(), (ForgeVersionNotFound{chosen, game}.to_string()));  // "Forge" for NeoForge too
        EXPECT_EQ(forge_lines(log, logs::Level::Error), std::vector<std::string>{logged});
        EXPECT_EQ(forge_lines(log, logs::Level::Info).front(),
                  std::string("Generating ") + std::string(display_name(loader)) + " instance \"Modded\", minecraft version " + game);
    }
    // No case may leave a work directory behind, so the version has to be resolved before one is
    // created.
    EXPECT_FALSE(fs::exists(launcher_dir_ / ".forge"));
    EXPECT_FALSE(fs::exists(launcher_dir_ / ".neoforge"));
}

TEST_F(ForgeGeneratorTest, AVersionThatIsNoDirectoryNameIsRefused) {
    // The choice matches the listed 1.20.1-a/b, so the lookup succeeds, but as a path that name
    // would mean a directory b inside 1.20.1-a.
    const auto result = generate(Loader::Forge, "1.20.1", "a/b");
    ASSERT_FALSE(result.ok());
    EXPECT_NE(result.error().message().find("\"1.20.1-a/b\""), std::string::npos) << result.error().message();
    EXPECT_FALSE(fs::exists(launcher_dir_ / ".forge"));
}

TEST_F(ForgeGeneratorTest, AVersionListThatCannotBeFetchedFailsTheRun) {
    LoaderEndpoints endpoints = services_.endpoints();
    // Only the NeoForge list address is changed, so the game document can still be downloaded
    // before the list request gets its 404.
    endpoints.neoforge_maven = server_.url("/absent");
    const ForgeGenerator neoforge("Modded", official_.entry("1.21.1"), "21.1.77", std::make_shared<progress::NoProgressBar<std::string>>(),
                                  Loader::Neoforge, endpoints, temp_dir_.path(), reserved_);
    const auto result = neoforge.generate(launcher_dir_.path(), runtime_.context());
    ASSERT_FALSE(result.ok());
    EXPECT_EQ(result.error().find_http()->status, 404);
    EXPECT_TRUE(fs::exists(launcher_dir_ / "versions/1.21.1/1.21.1.json"));  // what was done stays
}

// The installed id and the installed document's own id come from the installer: neither may take
// the place of a game document of the official list or of a document another instance records (on
// disk with other content, or not downloaded yet), and a refused one takes nothing over. The work
// directory holds a finished installation, so no installer runs.
TEST_F(ForgeGeneratorTest, IdsFromTheInstallerAreCheckedBeforeAnythingIsTakenOver) {
    const fs::path work = launcher_dir_ / ".forge/1.20.1-47.2.0";
    // Builds the work directory anew with two ids that may differ: installed_id names the version
    // directory, its file and the profile's lastVersionId, while document_id appears only inside
    // the JSON.
    const auto installed = [&](const std::string& installed_id, const std::string& document_id) {
        fs::remove_all(work);
        fs::create_directories(work / "versions" / installed_id);
        fs::create_directories(work / "libraries/net/example/forge");
        // This marker tells generate that the installation is finished; without it the installer
        // would be fetched and run.
        test_support::write_all(work / "forge.lock", "");
        test_support::write_all(work / "launcher_profiles.json",
                                R"({"profiles":{"forge":{"lastVersionId":")" + installed_id + R"("}}})");
        test_support::write_all(work / "versions" / installed_id / (installed_id + ".json"),
                                R"({ "id": ")" + document_id + R"(", "inheritsFrom": "1.20.1", "type": "release",)"
                                R"( "mainClass": "cpw.mods.bootstraplauncher.BootstrapLauncher", "libraries": [] })");
        test_support::write_all(work / "libraries/net/example/forge/forge.jar", "forge");
    };
    const auto document = [&](const std::string& id) { return launcher_dir_ / "versions" / id / (id + ".json"); };

    struct Case {
        const char* name;
        std::string installed_id;
        std::string document_id;
        // No value puts nothing there, an empty string has a first run write the document, and
        // other text is written as given.
        std::optional<std::string> in_use_on_disk;  // "versions/forge-47.2.0/forge-47.2.0.json" of another instance
        std::optional<LoaderDocumentError> refused;
    };
    // With forge-47.2.0 installed and forge-other inside the document, the document's own id is
    // free, but the installer's text would also be kept under forge-47.2.0, which is taken, so the
    // run is refused.
    const Case cases[] = {
        {"installed as the game version", "1.20.1", "1.20.1", std::nullopt, LoaderDocumentError::SameAsGameVersion},
        {"a document naming itself the game version", "forge-installed", "1.20.1", std::nullopt, LoaderDocumentError::SameAsGameVersion},
        {"installed as another game version", "1.20.4", "forge-own", std::nullopt, LoaderDocumentError::OfficialGameVersion},
        {"a document naming itself another game version", "forge-own", "1.21.1", std::nullopt, LoaderDocumentError::OfficialGameVersion},
        {"another instance's document", "forge-47.2.0", "forge-47.2.0", "another instance's", LoaderDocumentError::InUse},
        {"the installed copy over another instance's", "forge-47.2.0", "forge-other", "another instance's", LoaderDocumentError::InUse},
        {"another instance's not on disk yet", "forge-47.2.0", "forge-47.2.0", std::nullopt, LoaderDocumentError::InUse},
        {"an earlier instance of the same version", "forge-47.2.0", "forge-47.2.0", "", std::nullopt},
        {"a document id of its own", "forge-installed", "forge-own", std::nullopt, std::nullopt},
    };
    ASSERT_TRUE(version::VersionMetadata::read_or_download(official_.entry("1.20.1").get_parent_metadata_info(),
                                                           launcher_dir_ / "versions", runtime_.context())
                    .ok());
    const std::string game_document = test_support::read_all(document("1.20.1"));
    // Every official id is reserved, which is why 1.20.4 and 1.21.1 are refused though they have
    // no document on disk.
    for (const auto& entry : official_.list().versions) reserved_.game_versions.insert(entry.id);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        for (const char* id : {"forge-47.2.0", "forge-other", "forge-installed", "forge-own", "1.20.4", "1.21.1"}) {
            fs::remove_all(document(id).parent_path());
        }
        fs::remove_all(launcher_dir_ / "libraries");
        installed(c.installed_id, c.document_id);
        // The set is reset before the preparing run below, because forge-47.2.0 recorded with no
        // document on disk would make that run fail with InUse.
        reserved_.in_use = {"1.20.1"};
        if (c.in_use_on_disk) {
            // An earlier instance's own document: given, or the one this run writes.
            if (c.in_use_on_disk->empty()) {
                ASSERT_TRUE(generate(Loader::Forge, "1.20.1", "47.2.0").ok());
            } else {
                fs::create_directories(document("forge-47.2.0").parent_path());
                test_support::write_all(document("forge-47.2.0"), *c.in_use_on_disk);
            }
        }
        reserved_.in_use.insert("forge-47.2.0");  // recorded by another instance
        // Taken after the setup, so a difference can only come from the run under test.
        const auto kept = test_support::tree_snapshot(launcher_dir_ / "versions");

        const auto result = generate(Loader::Forge, "1.20.1", "47.2.0");
        EXPECT_EQ(test_support::read_all(document("1.20.1")), game_document);
        if (c.refused) {
            ASSERT_FALSE(result.ok());
            EXPECT_TRUE(result.error().is(*c.refused)) << result.error().full_description();
            EXPECT_EQ(test_support::tree_snapshot(launcher_dir_ / "versions"), kept);
            EXPECT_FALSE(fs::exists(launcher_dir_ / "libraries/net/example/forge/forge.jar"));
            continue;
        }
        // An earlier instance of the same version passes although its id is in use, because its
        // document on disk equals the one this run writes.
        ASSERT_TRUE(result.ok()) << result.error().full_description();
        const auto installed_text = test_support::read_all(work / "versions" / c.installed_id / (c.installed_id + ".json"));
        // The document is parsed and written out again under its own id, so it is compared with
        // to_json and not with the installer's bytes. In the last case that id is forge-own,
        // though the source lies under forge-installed.
        EXPECT_EQ(test_support::read_all(document(c.document_id)), version::VersionMetadata::from_text(installed_text)->to_json());
        EXPECT_EQ(test_support::read_all(launcher_dir_ / "libraries/net/example/forge/forge.jar"), "forge");
        // An installed id other than the document's own keeps the installer's text beside it.
        if (c.installed_id != c.document_id) {
            EXPECT_EQ(test_support::read_all(document(c.installed_id)), installed_text);
        }
    }
}

}  // namespace
}  // namespace shared::loader_generator
