/*
 * Tests the way from a loader version to an installed Forge: naming the installer, downloading it
 * with its published SHA-1, and reading the profile id from an installed work directory. Downloads
 * run against a loopback server, and a file may appear in the work directory only after its digest
 * has been dealt with. The installation tests start with the marker file in place, so no installer
 * is fetched and only launcher_profiles.json matters. The last test covers the conversion of paths
 * to absolute text.
 */
#include <gtest/gtest.h>

#include "loader_generator/forge_installer.hpp"
#include "http/published_digest.hpp"
#include "logs/logs.hpp"
#include "progress/progress_bar.hpp"
#include "runtime/runtime.hpp"
#include "support/fake_loader_services.hpp"
#include "support/temp_dir.hpp"

namespace shared::loader_generator {
namespace {

namespace fs = std::filesystem;
using test_support::FakeLoaderServices;

// The names build on each other: installer_version gives the text that installer_file_name and
// installer_url expect. For Forge that is "1.20.1-47.2.0", for NeoForge "21.1.77" alone, as its
// version already implies the game version.
TEST(InstallerNames, ForgeCarriesTheGameVersionAndNeoforgeDoesNot) {
    LoaderEndpoints endpoints;
    endpoints.forge_maven = "https://forge.example";
    endpoints.neoforge_maven = "https://neo.example";
    EXPECT_EQ(installer_version(Loader::Forge, "1.20.1", "47.2.0"), "1.20.1-47.2.0");
    EXPECT_EQ(installer_version(Loader::Neoforge, "1.21.1", "21.1.77"), "21.1.77");
    EXPECT_EQ(installer_file_name(Loader::Forge, "1.20.1-47.2.0"), "forge-1.20.1-47.2.0-installer.jar");
    EXPECT_EQ(installer_file_name(Loader::Neoforge, "21.1.77"), "neoforge-21.1.77-installer.jar");
    EXPECT_EQ(installer_url(Loader::Forge, "1.20.1-47.2.0", endpoints),
              "https://forge.example/net/minecraftforge/forge/1.20.1-47.2.0/forge-1.20.1-47.2.0-installer.jar");
    EXPECT_EQ(installer_url(Loader::Neoforge, "21.1.77", endpoints),
              "https://neo.example/releases/net/neoforged/neoforge/21.1.77/neoforge-21.1.77-installer.jar");
}

// Downloads go straight into work_dir_, so its content shows whether a failed download left
// anything behind.
class InstallerDownloadTest : public ::testing::Test {
protected:
    // Takes the full installer version, with the game version in front for Forge, not the bare
    // loader version.
    Result<fs::path> download(Loader loader, const std::string& version) {
        return download_forge_installer(version, work_dir_.path(), loader, services_.endpoints(), runtime_.context());
    }
    fs::path installer_file(Loader loader, const std::string& version) const {
        return work_dir_ / installer_file_name(loader, version);
    }

    test_support::TestServer server_;
    FakeLoaderServices services_{server_};
    test_support::TempDir work_dir_;
    runtime::Runtime runtime_{"installer-download-test"};
};

// A digest that the service does not publish is tolerated and noted in the log, while a published
// one has to match.
TEST_F(InstallerDownloadTest, APublishedDigestMustMatchAndAMissingOneIsLogged) {
    services_.installer(Loader::Forge, "1.20.1-47.2.0", "right bytes");
    services_.installer(Loader::Neoforge, "21.1.77", "unchecked bytes", FakeLoaderServices::Digest::None);

    const auto checked = download(Loader::Forge, "1.20.1-47.2.0");
    ASSERT_TRUE(checked.ok()) << checked.error().full_description();
    EXPECT_EQ(*checked, installer_file(Loader::Forge, "1.20.1-47.2.0"));
    EXPECT_EQ(test_support::read_all(*checked), "right bytes");

    // Begins after the checked download, so the single Info line expected below belongs to the
    // file without a digest.
    logs::LogCapture log;
    const auto unchecked = download(Loader::Neoforge, "21.1.77");
    ASSERT_TRUE(unchecked.ok()) << unchecked.error().full_description();
    EXPECT_EQ(test_support::read_all(*unchecked), "unchecked bytes");
    ASSERT_EQ(log.messages(logs::Level::Info).size(), 1U);
    EXPECT_NE(log.messages(logs::Level::Info)[0].find("neoforge-21.1.77-installer.jar"), std::string::npos);
}

// Only a digest that is absent may be passed over. One that is wrong, cannot be fetched or cannot
// be read fails the download, as does a missing installer.
TEST_F(InstallerDownloadTest, AnyOtherAnswerFailsBeforeTheFileIsWritten) {
    const std::string path = services_.installer_path(Loader::Forge, "1.20.1-47.2.0");
    services_.installer(Loader::Forge, "1.20.1-47.2.0", "bytes", FakeLoaderServices::Digest::Wrong);
    const auto wrong = download(Loader::Forge, "1.20.1-47.2.0");
    ASSERT_FALSE(wrong.ok());
    EXPECT_TRUE(wrong.error().is(ForgeInstallerError::DigestMismatch));
    // The message names the digest of the received bytes first and the published one second. The
    // fake service makes its wrong digest from the content with "tampered" appended.
    EXPECT_EQ(wrong.error().message(), "Installer " + server_.url(path) + " has SHA-1 " + test_support::sha1_of("bytes") +
                                           ", expected " + test_support::sha1_of("bytestampered"));

    services_.installer(Loader::Forge, "1.20.1-47.3.0", "bytes", FakeLoaderServices::Digest::None);
    // A 500 does not say that there is no digest, so it must not be handled like a missing file.
    server_.status(services_.installer_path(Loader::Forge, "1.20.1-47.3.0") + ".sha1", 500);
    const auto failing_digest = download(Loader::Forge, "1.20.1-47.3.0");
    ASSERT_FALSE(failing_digest.ok());
    EXPECT_EQ(failing_digest.error().find_http()->status, 500);

    services_.installer(Loader::Forge, "1.20.1-47.4.0", "bytes", FakeLoaderServices::Digest::None);
    server_.body(services_.installer_path(Loader::Forge, "1.20.1-47.4.0") + ".sha1", "<html>not a digest</html>");
    EXPECT_TRUE(download(Loader::Forge, "1.20.1-47.4.0").error().is(http::PublishedDigestError::Unreadable));

    // This version was never registered, so the 404 comes from the installer's own address.
    const auto missing = download(Loader::Forge, "1.20.1-1.0");
    ASSERT_FALSE(missing.ok());
    EXPECT_EQ(missing.error().find_http()->status, 404);

    // Checked once at the end for all four failures, as none of them may leave a file.
    EXPECT_TRUE(fs::is_empty(work_dir_.path()));
}

// Accepts the form that checksum tools write: the digest, blanks and a file name. Upper case
// letters and a leading line break must not matter either.
TEST_F(InstallerDownloadTest, ADigestFileWithAFileNameIsRead) {
    services_.installer(Loader::Forge, "1.20.1-47.2.0", "bytes", FakeLoaderServices::Digest::None);
    std::string digest = test_support::sha1_of("bytes");
    // The cast to unsigned char is needed because toupper is undefined for negative values other
    // than EOF.
    for (char& c : digest) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    server_.body(services_.installer_path(Loader::Forge, "1.20.1-47.2.0") + ".sha1", "\n" + digest + "  forge-1.20.1-47.2.0-installer.jar\n");
    EXPECT_TRUE(download(Loader::Forge, "1.20.1-47.2.0").ok());
}

// A work directory already installed: only the profile is read.
class InstalledWorkDirTest : public ::testing::Test {
protected:
    // The marker is an empty file; its presence alone counts as installed.
    InstalledWorkDirTest() { test_support::write_all(work_dir_ / "forge.lock", ""); }

    // Of the game's metadata only the id is filled in, which is enough as long as the marker skips
    // the installation itself.
    Result<std::string> install() {
        version::VersionMetadata game{};
        game.id = "1.20.1";
        return install_forge(work_dir_.path(), java_dir_.path(), "47.2.0", progress_, game, Loader::Forge, services_.endpoints(),
                             temp_dir_.path(), runtime_.context());
    }

    test_support::TestServer server_;
    FakeLoaderServices services_{server_};
    test_support::TempDir work_dir_;
    test_support::TempDir java_dir_;
    test_support::TempDir temp_dir_;
    std::shared_ptr<progress::ProgressBar<std::string>> progress_ = std::make_shared<progress::NoProgressBar<std::string>>();
    runtime::Runtime runtime_{"installed-test"};
};

// Proves the shortcut from several sides: one log line, no request to the server, an empty Java
// directory and an unchanged marker.
TEST_F(InstalledWorkDirTest, TheMarkerSkipsJavaDownloadAndInstaller) {
    // The keys are in reverse alphabetical order on purpose. A reader that sorts them would take
    // "aa" and return "other" instead of the id under "zz". The additional keys are there to be
    // ignored.
    test_support::write_all(work_dir_ / "launcher_profiles.json",
                            R"({"profiles":{"zz":{"lastVersionId":"1.20.1-forge-47.2.0","type":"custom"},"aa":{"lastVersionId":"other"}},"x":1})");
    logs::LogCapture log;
    const auto id = install();
    ASSERT_TRUE(id.ok()) << id.error().full_description();
    EXPECT_EQ(*id, "1.20.1-forge-47.2.0");  // the first profile in the document
    EXPECT_EQ(log.messages(), std::vector<std::string>{"Forge 47.2.0 already present, skipping installation"});
    EXPECT_EQ(server_.total(), 0U);
    EXPECT_TRUE(fs::is_empty(java_dir_.path()));
    EXPECT_EQ(test_support::read_all(work_dir_ / "forge.lock"), "");
}

// The marker does not vouch for the profile: a file that is absent, malformed or empty of profiles
// still fails the run.
TEST_F(InstalledWorkDirTest, AProfileThatCannotBeUsedFailsTheRun) {
    const auto missing = install();
    ASSERT_FALSE(missing.ok());
    EXPECT_EQ(missing.error().system_code(), std::make_error_code(std::errc::no_such_file_or_directory));

    // The id comes from a file and is later used as a name, so one with path separators is
    // refused. An empty profiles map is valid JSON but yields NoForgeProfiles, unlike a list in
    // its place, which is a type error.
    const std::pair<std::string_view, std::string_view> cases[] = {
        {R"({"profiles":{}})", "No forge profiles found"},
        {R"({"profiles":{"forge":{"lastVersionId":"../../outside"}}})", "Refused name \"../../outside\": it must be a single path component"},
        {R"({"profiles":{"forge":{"name":"forge"}}})", "missing field `lastVersionId` at line 1 column 37"},
        {R"({"other":{}})", "missing field `profiles` at line 1 column 12"},
        {R"({"profiles":[]})", "invalid type: sequence, expected a map at line 1 column 13"},
    };
    for (const auto& [profiles, message] : cases) {
        test_support::write_all(work_dir_ / "launcher_profiles.json", profiles);
        const auto id = install();
        ASSERT_FALSE(id.ok()) << profiles;
        EXPECT_EQ(id.error().message(), message);
    }
    test_support::write_all(work_dir_ / "launcher_profiles.json", R"({"profiles":{}})");
    // Checks the kind of the error, where the loop above compared only its text.
    EXPECT_TRUE(install().error().is(ForgeError::NoForgeProfiles));
}

// The path has to exist, since links are resolved on disk; an absent one gives the system's error
// code.
TEST(AbsolutePaths, ResolveLinksAndReplaceBytesThatAreNotUtf8) {
    test_support::TempDir dir;
    fs::create_directories(dir / "real/bad\xFFname");
    fs::create_directory_symlink(dir / "real", dir / "link");
    // The temporary directory may itself lie behind a link, so the expected text starts from its
    // canonical form.
    const std::string real = fs::canonical(dir.path()).string() + "/real";
    EXPECT_EQ(to_abs_path_str(dir / "link").value(), real);
    // Going up from the link leads to the parent of its target, here the same directory, so the
    // path ends in "real" again. The byte FF cannot occur in UTF-8 and becomes U+FFFD, the three
    // bytes EF BF BD.
    EXPECT_EQ(to_abs_path_str(dir / "link/../link/bad\xFFname").value(), real + "/bad\xEF\xBF\xBDname");
    EXPECT_EQ(to_abs_path_str(dir / "absent").error().system_code(), std::make_error_code(std::errc::no_such_file_or_directory));
}

}  // namespace
}  // namespace shared::loader_generator
