// Forge and NeoForge instances generated end to end: the fake installer jar (built with javac)
// runs on the machine's Java 17.

#include <gtest/gtest.h>

#include <fstream>
#include <thread>

#include "loader_generator/forge_fixture.hpp"
#include "loader_generator/forge_installer.hpp"
#include "runtime/cancelled.hpp"
#include "support/eventually.hpp"
#include "support/installer_processes.hpp"
#include "utils/connect_error.hpp"

namespace shared::loader_generator {
namespace {

namespace fs = std::filesystem;
using test_support::read_all;

// A newline at the end of the text adds no empty last line, so a log of four complete lines gives
// exactly four entries.
std::vector<std::string> lines_of(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

// Gives the regular files as sorted relative paths, because directory iteration has no fixed order
// and the tests compare whole lists. Empty directories do not show up in the result.
std::vector<fs::path> files_below(const fs::path& dir) {
    std::vector<fs::path> files;
    // The iterator would throw on a missing directory; an empty list lets a test expect "no files"
    // whether or not the directory was created.
    if (!fs::exists(dir)) return files;
    for (const auto& entry : fs::recursive_directory_iterator(dir)) {
        if (entry.is_regular_file()) files.push_back(entry.path().lexically_relative(dir));
    }
    std::sort(files.begin(), files.end());
    return files;
}

// Serves one and the same jar for every listed version. The tests expect it to behave differently
// by the words in the version, such as broken, refuse, noprofile and sleep.
class RealJavaInstallerTest : public ForgeFixture {
protected:
    RealJavaInstallerTest() {
        services_.forge_versions(R"({"1.20.1":["1.20.1-47.2.0-broken","1.20.1-47.2.0-refuse-broken","1.20.1-47.2.0-noprofile","1.20.1-47.2.0-sleep"],)"
                                 R"("1.7.10":["1.7.10-10.13.4.1614-1.7.10"]})");
        services_.neoforge_versions({"21.1.77-refuse"});
        for (const char* version : {"1.20.1-47.2.0-broken", "1.20.1-47.2.0-refuse-broken", "1.20.1-47.2.0-noprofile", "1.20.1-47.2.0-sleep",
                                    "1.7.10-10.13.4.1614-1.7.10"}) {
            services_.installer(Loader::Forge, version, jar_);
        }
        // The NeoForge jar is registered with Digest::None, and the test that installs it still
        // expects success.
        services_.installer(Loader::Neoforge, "21.1.77-refuse", jar_, test_support::FakeLoaderServices::Digest::None);
    }

    // Members are initialised before the constructor's body runs, so the jar's bytes are already
    // loaded when the body registers them.
    const std::string jar_ = read_all(FAKE_INSTALLER_JAR);
};

TEST_F(RealJavaInstallerTest, ForgeInItsSecondFormIsInstalledAndTakenOver) {
    const fs::path libraries = launcher_dir_ / "libraries";
    // A file with other content is put where the installer's helper jar will go, so the test can
    // tell that taking over replaces existing files.
    fs::create_directories(libraries / "org/example/helper/1.0");
    test_support::write_all(libraries / "org/example/helper/1.0/helper-1.0.jar", "an older helper");

    logs::LogCapture log;
    const auto result = generate(Loader::Forge, "1.7.10", "10.13.4.1614");
    ASSERT_TRUE(result.ok()) << result.error().full_description();
    const std::string id = "forge-1.7.10-10.13.4.1614-1.7.10";
    // The game's document comes first and the loader's second, and the second names the first as
    // its parent.
    ASSERT_EQ(result->metadata.size(), 2U);
    EXPECT_EQ(result->metadata[0].id, "1.7.10");
    EXPECT_EQ(result->metadata[1].id, id);
    EXPECT_EQ(result->metadata[1].inherits_from, "1.7.10");

    // The installer ran in the second form's directory with absolute, link-free paths.
    const fs::path work = launcher_dir_ / ".forge/1.7.10-10.13.4.1614-1.7.10";
    // The launcher directory may be reached through a link, so the expected paths are built from
    // the resolved one.
    const fs::path real_work = fs::canonical(work);
    const auto runs = lines_of(read_all(work / "installer-runs.txt"));
    // Each run of the installer adds four lines in a fixed order: the Java path, the jar, the
    // working directory and the arguments.
    ASSERT_EQ(runs.size(), 4U);
    // Drops the five characters in front of the path.
    const fs::path java = runs[0].substr(5);
    EXPECT_TRUE(java.is_absolute());
    // A path equal to its canonical form has no links or dot parts left in it.
    EXPECT_EQ(fs::canonical(java), java);
    EXPECT_EQ(runs[1], "jar=" + (real_work / ("forge-" + std::string("1.7.10-10.13.4.1614-1.7.10") + "-installer.jar")).string());
    EXPECT_EQ(runs[2], "cwd=" + real_work.string());
    EXPECT_EQ(runs[3], "args=--installClient .");
    EXPECT_EQ(read_all(work / "forge.lock"), "");
    // The installer's two output streams are kept in separate files in the work directory.
    EXPECT_EQ(read_all(work / "installer-stdout.log"), "Installing forge 1.7.10-10.13.4.1614-1.7.10\nInstalled " + id + "\n");
    EXPECT_EQ(read_all(work / "installer-stderr.log"), "");

    // The loader's document is the compact rewrite of the installer's.
    const std::string installed = read_all(work / "versions" / id / (id + ".json"));
    const std::string copied = read_all(launcher_dir_ / "versions" / id / (id + ".json"));
    EXPECT_EQ(copied, version::VersionMetadata::from_text(installed)->to_json());
    // The rewrite leaves out releaseTime, so the copy is not expected to match the installer's
    // file byte for byte.
    EXPECT_EQ(copied.find("releaseTime"), std::string::npos);

    // Only "jar" files are taken, over what was there.
    EXPECT_EQ(files_below(libraries), (std::vector<fs::path>{"net/example/forge/forge/1.7.10-10.13.4.1614-1.7.10/forge-1.7.10-10.13.4.1614-1.7.10.jar",
                                                             "org/example/helper/1.0/helper-1.0.jar"}));
    EXPECT_EQ(read_all(libraries / "org/example/helper/1.0/helper-1.0.jar"), "helper 1.0");

    const auto info = forge_lines(log, logs::Level::Info);
    EXPECT_NE(std::find(info.begin(), info.end(), "Using Forge version 10.13.4.1614-1.7.10"), info.end());
    EXPECT_NE(std::find(info.begin(), info.end(), "Found 2 extra Forge libs"), info.end());
    // The logged command repeats the Java path and the jar that the installer itself reported;
    // substr(4) removes "jar=".
    EXPECT_NE(std::find(info.begin(), info.end(),
                        "Running forge installer: cd \"" + real_work.string() + "\" && \"" + java.string() + "\" \"-jar\" \"" +
                            runs[1].substr(4) + "\" \"--installClient\" \".\""),
              info.end());
    EXPECT_EQ(info.back(), "Forge version \"Modded\" generated");
    EXPECT_EQ(forge_lines(log, logs::Level::Debug),
              std::vector<std::string>{"Extra Forge libs: [\"net/example/forge/forge/1.7.10-10.13.4.1614-1.7.10/forge-1.7.10-10.13.4.1614-1.7.10.jar\", "
                                       "\"org/example/helper/1.0/helper-1.0.jar\"]"} );

    // Again: the marker skips Java, download and installer; the files are taken over again.
    fs::remove(libraries / "org/example/helper/1.0/helper-1.0.jar");
    // The helper jar was deleted just before, so its return shows that files are copied even when
    // the installer is skipped.
    const auto again = generate(Loader::Forge, "1.7.10", "10.13.4.1614");
    ASSERT_TRUE(again.ok()) << again.error().full_description();
    // One request over both runs means the second did not download the jar again, and the four
    // lines below mean it did not start it either.
    EXPECT_EQ(server_.count(services_.installer_path(Loader::Forge, "1.7.10-10.13.4.1614-1.7.10")), 1U);
    EXPECT_EQ(lines_of(read_all(work / "installer-runs.txt")).size(), 4U);
    EXPECT_EQ(read_all(libraries / "org/example/helper/1.0/helper-1.0.jar"), "helper 1.0");
}

TEST_F(RealJavaInstallerTest, AnInstallerWithoutInstallClientIsRunAgainWithoutIt) {
    logs::LogCapture log;
    const auto result = generate(Loader::Neoforge, "1.21.1", "21.1.77-refuse");
    ASSERT_TRUE(result.ok()) << result.error().full_description();
    EXPECT_EQ(result->metadata[1].id, "neoforge-21.1.77-refuse");

    // The work directory starts with the game version for NeoForge too, though its listed versions
    // do not contain one.
    const fs::path work = launcher_dir_ / ".neoforge/1.21.1-21.1.77-refuse";
    const auto runs = lines_of(read_all(work / "installer-runs.txt"));
    // Two runs of four lines each: entries 0 to 3 belong to the refused run and 4 to 7 to the
    // retry, so 3 and 7 hold the arguments and 5 the retry's jar.
    ASSERT_EQ(runs.size(), 8U);
    EXPECT_EQ(runs[3], "args=--installClient .");
    EXPECT_EQ(runs[5], "jar=" + (fs::canonical(work) / "neoforge-21.1.77-refuse-installer.jar").string());
    // The retry drops the "." along with the option, leaving no arguments.
    EXPECT_EQ(runs[7], "args=");
    const auto info = forge_lines(log, logs::Level::Info);
    EXPECT_EQ(info.front(), "Generating Neoforge instance \"Modded\", minecraft version 1.21.1");
    EXPECT_NE(std::find(info.begin(), info.end(), "Retrying without '--installClient' argument."), info.end());
    EXPECT_NE(std::find(info.begin(), info.end(), "Found 2 extra Neoforge libs"), info.end());
    EXPECT_EQ(info.back(), "Neoforge version \"Modded\" generated");
    // The refused first run is not logged as an error, because the retry succeeded.
    EXPECT_TRUE(forge_lines(log, logs::Level::Error).empty());
}

TEST_F(RealJavaInstallerTest, FailedRunsGiveTheInstallersTextAndAddNothingToTheLauncher) {
    const std::string refusal = "Exception in thread \"main\" joptsimple.UnrecognizedOptionException: 'installClient' is not a recognized option\n";
    // Each case gives the version, the expected message and the expected error lines. A broken
    // installer's error text becomes the message, while the log also gets its exit status and
    // standard output. When the retry fails too, the message is built from the first run and no
    // error line is logged.
    const std::tuple<std::string, std::string, std::vector<std::string>> cases[] = {
        {"47.2.0-broken", "Installer broke: could not reach the files of 1.20.1-47.2.0-broken\n",
         {"Command failed: Output { status: exit status: 1, stdout: \"Installing forge 1.20.1-47.2.0-broken\\n\", "
          "stderr: \"Installer broke: could not reach the files of 1.20.1-47.2.0-broken\\n\" }"}},
        {"47.2.0-refuse-broken", "Command failed: " + refusal, {}},  // the first run's text
        {"47.2.0-noprofile", "No forge profiles found", {}},
    };
    for (const auto& [version, message, error_lines] : cases) {
        logs::LogCapture log;
        const auto result = generate(Loader::Forge, "1.20.1", version);
        ASSERT_FALSE(result.ok()) << version;
        EXPECT_EQ(result.error().message(), message);
        EXPECT_EQ(forge_lines(log, logs::Level::Error), error_lines);
        // Without the marker, a later attempt runs the installer again instead of taking over a
        // half-finished directory.
        EXPECT_FALSE(fs::exists(launcher_dir_ / ".forge" / ("1.20.1-" + version) / "forge.lock"));
    }
    EXPECT_EQ(files_below(launcher_dir_ / "libraries"), std::vector<fs::path>{});
    // The game document is downloaded before the installer runs, so it remains after a failure.
    EXPECT_EQ(files_below(launcher_dir_ / "versions"), std::vector<fs::path>{"1.20.1/1.20.1.json"});
    // What the launcher wrote before the installer ran is there as written.
    EXPECT_EQ(read_all(launcher_dir_ / ".forge/1.20.1-47.2.0-noprofile/launcher_profiles.json"), R"({"profiles":{}})");
}

TEST_F(RealJavaInstallerTest, CancellingKillsTheInstallerWithEverythingItStarted) {
    std::stop_source stop;
    std::optional<Result<GeneratorResult>> result;
    // generate blocks until the installer ends, so it runs on its own thread; the result is read
    // only after the join.
    std::thread run([&] { result.emplace(generate(Loader::Forge, "1.20.1", "47.2.0-sleep", stop.get_token())); });

    std::optional<test_support::InstallerPids> pids;
    // Waiting for the process ids makes sure that the stop request meets a running installer and
    // not an earlier step such as the download.
    ASSERT_TRUE(test_support::eventually([&] { return (pids = test_support::installer_pids(launcher_dir_ / ".forge/1.20.1-47.2.0-sleep")).has_value(); }));
    stop.request_stop();
    run.join();

    ASSERT_TRUE(result.has_value());
    ASSERT_FALSE(result->ok());
    EXPECT_TRUE(result->error().is(runtime::RuntimeError::Cancelled));
    EXPECT_TRUE(test_support::process_gone(pids->installer));  // reaped before the run returned
    // The child was started by the installer and not by this process, so it may take a moment
    // longer to disappear.
    EXPECT_TRUE(test_support::eventually([&] { return test_support::process_gone(pids->child); }));
    // A cancelled installation must not count as finished, so no marker may exist.
    EXPECT_FALSE(fs::exists(launcher_dir_ / ".forge/1.20.1-47.2.0-sleep/forge.lock"));
    EXPECT_EQ(files_below(launcher_dir_ / "libraries"), std::vector<fs::path>{});
}

TEST_F(RealJavaInstallerTest, ADocumentWithoutJavaVersionAsksForJava8) {
    // The document is parsed from the fake service's bytes without a request, which keeps the
    // server's count at zero for the check below.
    version::VersionMetadata game = version::VersionMetadata::from_text(official_.document_bytes("1.20.1")).value();
    game.java_version.reset();
    const test_support::TempDir work;
    const test_support::TempDir java_dir;
    logs::LogCapture log;
    // Called directly because a generator would use the official document, which has its Java
    // version. The empty Java directory forces a download, and that fails.
    const auto id = install_forge(work.path(), java_dir.path(), "47.2.0", std::make_shared<progress::NoProgressBar<std::string>>(), game,
                                  Loader::Forge, services_.endpoints(), temp_dir_.path(), runtime_.context());
    ASSERT_FALSE(id.ok());
    EXPECT_TRUE(utils::is_connect_error(id.error())) << id.error().full_description();  // the package service is offline
    EXPECT_EQ(forge_lines(log, logs::Level::Warn), std::vector<std::string>{"Java version not found, using default"});
    EXPECT_EQ(forge_lines(log, logs::Level::Info), (std::vector<std::string>{"Getting java 8", "Java installation not found, downloading"}));
    // Java is obtained before the installer is requested or anything is prepared for it, so the
    // server saw no request and no profiles file exists.
    EXPECT_EQ(server_.total(), 0U);
    EXPECT_FALSE(fs::exists(work / "launcher_profiles.json"));
}

}  // namespace
}  // namespace shared::loader_generator
