/*
 * Drives a JavaState the way the window does, frame by frame, against fake Java programs, a local
 * package service and a private directory tree. A test sets up config_ and the fakes, starts a
 * check or a download, or lets the first frame start the check, and then calls settle, which
 * repeats take_results until neither task is left. Results are taken inside take_results, so
 * status, config_ and the saved config file are compared after it has run. The environment
 * variables are redirected into the temporary directory for the length of a test, so a Java
 * installed on the machine is not picked up from PATH.
 */
#include "app/java_state.hpp"

#include <gtest/gtest.h>

#include "logs/logs.hpp"
#include "support/archive_writer.hpp"
#include "support/eventually.hpp"
#include "support/fake_java.hpp"
#include "support/fake_java_packages.hpp"
#include "support/temp_dir.hpp"
#include "support/test_server.hpp"
#include "support/tree_snapshot.hpp"

namespace launcher::app {
namespace {

namespace fs = std::filesystem;
using config::Config;
using test_support::ScopedEnv;
using test_support::write_fake_java;

constexpr const char* kTop = "zulu17.46.19-ca-jre17.0.9-linux_x64";

// Member order matters here: the environment overrides and the search root are built from dir_,
// packages_ needs server_, and state_ needs context_ and the service's URL. Destruction runs the
// other way, so state_ goes before the runtime, the servers and the directories its tasks may
// still be using.
class JavaStateTest : public ::testing::Test {
protected:
    JavaStateTest() {
        config_.data_dir = (dir_ / "launcher").string();
        config_.selected_instance_name = "Survival";
    }

    // Where downloads are installed: the java folder below config_.data_dir, so it must follow the
    // path set in the constructor.
    fs::path java_dir() const { return dir_ / "launcher" / "java"; }

    // The frames of the window's Java step until no Java task is left.
    void settle(const JavaTarget& selected) {
        // At least one frame runs even when no task exists yet, because take_results comes before
        // the test for tasks; that first frame may itself start the check being waited for. A
        // timeout here leaves settle but not the calling test, which goes on to its own
        // expectations.
        ASSERT_TRUE(test_support::eventually([&] {
            EXPECT_TRUE(state_.take_results(runtime_, selected, config_, context_).ok());
            return !state_.has_check_task() && !state_.has_download_task();
        }));
    }

    // Reads the file back instead of looking at config_, so a test can tell a change that was
    // saved from one made in memory alone. Call it once a result has been stored, as the file has
    // to exist.
    std::map<std::string, std::string> saved_java_paths() const {
        return Config::load_from(dir_ / "data" / "sorvel_launcher" / "config.json")->java_paths;
    }

    // Lists a package whose archive holds a runtime reporting `version`.
    void offer_runtime(std::string_view version) {
        // The version in the name keeps archives of different versions apart. They lie in
        // archives_, outside dir_, so they appear neither in a tree snapshot nor in a directory
        // that is searched for Java.
        const fs::path archive = archives_ / ("runtime-" + std::string(version) + ".tar.gz");
        test_support::write_all(archive, test_support::write_archive(test_support::fake_runtime_entries(kTop, version)));
        packages_.offer("tar.gz", "/zulu/" + std::string(kTop) + ".tar.gz", archive);
    }

    test_support::TempDir dir_;
    test_support::TempDir archives_;
    // Must come after dir_, whose path it uses; saved_java_paths reads the config from below this
    // same directory.
    ScopedEnv data_home_{"XDG_DATA_HOME", (dir_ / "data").string()};
    ScopedEnv temp_{"TMPDIR", (dir_ / "tmp").string()};
    // Holds no java until a test writes one to dir_/bin, which makes "nothing found" the starting
    // point of every test.
    ScopedEnv path_{"PATH", (dir_ / "bin").string()};
    test_support::TestServer server_;
    test_support::SilentServer silent_;
    test_support::FakeJavaPackages packages_{server_};
    shared::runtime::Runtime runtime_{"java-state-test"};
    tasks::GuiContext context_;
    Config config_;
    // The search root is dir_/jvms, where a runtime lies at a path such as zulu-17/bin/java. The
    // package source is the fake service, asked for linux and x64.
    JavaState state_{context_, JavaSources{{{dir_ / "jvms", "", ""}}, {packages_.base_url(), "linux", "x64"}}};
    // Pairs an instance name with the Java version it needs. Runtimes reporting 17.0.9 or 17.0.2
    // satisfy "17", while 11.0.2 does not.
    const JavaTarget survival_{"Survival", "17"};
};

TEST_F(JavaStateTest, TheFirstFrameStartsACheckThatForgetsAPathThatNoLongerWorks) {
    // A new state already says Checking although no task exists; that combination is what makes
    // the first take_results start a check.
    EXPECT_EQ(state_.status(), JavaStatus::Checking);
    EXPECT_FALSE(state_.has_check_task());
    config_.java_paths["Survival"] = (dir_ / "gone" / "java").string();
    // Belongs to an instance that is not being checked, so it must survive. Comparing whole maps
    // below shows that Survival's entry went and this one stayed.
    config_.java_paths["Creative"] = "/opt/java/bin/java";

    ASSERT_TRUE(state_.take_results(runtime_, survival_, config_, context_).ok());
    // The frame started a check; a quick one is taken by that same frame.
    EXPECT_TRUE(state_.has_check_task() || state_.status() == JavaStatus::NotInstalled);
    settle(survival_);
    EXPECT_EQ(state_.status(), JavaStatus::NotInstalled);
    const std::map<std::string, std::string> only_creative{{"Creative", "/opt/java/bin/java"}};
    EXPECT_EQ(config_.java_paths, only_creative);
    EXPECT_EQ(saved_java_paths(), only_creative);
}

// Three starting points share one set of runtimes: 17.0.9 under the search root, 17.0.2 on PATH
// and 11.0.2 in a directory that is not searched. A configured value that works is stored
// unchanged, so "java" stays "java" and does not become a full path. The 11.0.2 path fails the
// need for 17, and the search then gives the runtime under jvms, as it does when nothing is
// configured.
TEST_F(JavaStateTest, AWorkingConfiguredPathIsKeptAsWrittenElseTheSearchDecides) {
    const fs::path searched = dir_ / "jvms" / "zulu-17" / "bin" / "java";
    write_fake_java(searched, test_support::reporting("17.0.9"));
    write_fake_java(dir_ / "bin" / "java", test_support::reporting("17.0.2"));
    write_fake_java(dir_ / "old" / "java", test_support::reporting("11.0.2"));
    struct Case {
        std::string name;
        std::optional<std::string> configured;
        std::string stored;
    };
    const Case cases[] = {
        {"a bare name that PATH resolves", "java", "java"},
        {"a path of another version", (dir_ / "old" / "java").string(), searched.string()},
        {"nothing configured", std::nullopt, searched.string()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case leaves a stored path behind. Without this, "nothing configured" would start
        // with the path found by the case before it.
        config_.java_paths.erase("Survival");
        if (c.configured) config_.java_paths["Survival"] = *c.configured;
        // Started by hand because the case before ended as Installed, a status in which a frame
        // starts no check. The status returns to Checking at once, before a frame has run.
        state_.set_check_java_task(runtime_, survival_, config_, context_);
        EXPECT_EQ(state_.status(), JavaStatus::Checking);
        settle(survival_);
        EXPECT_EQ(state_.status(), JavaStatus::Installed);
        EXPECT_EQ(config_.java_paths.at("Survival"), c.stored);
        EXPECT_EQ(saved_java_paths().at("Survival"), c.stored);
    }
}

// A check that the system could not run (here: an environment too large for a new program) says
// nothing about the runtime the player set: it stays set, nothing else replaces it, and the cause is
// logged.
TEST_F(JavaStateTest, ARuntimeThatCouldNotBeCheckedStaysSetAndTheCauseIsLogged) {
    const fs::path configured = dir_ / "jdk" / "bin" / "java";
    write_fake_java(configured, test_support::reporting("17.0.9"));
    // A second working runtime that a search could find; the configured path must still be the
    // stored one after both checks.
    write_fake_java(dir_ / "jvms" / "zulu-17" / "bin" / "java", test_support::reporting("17.0.9"));
    config_.java_paths["Survival"] = configured.string();
    shared::logs::LogCapture capture;
    {
        // Has to outlive settle, not just the call that starts the check, because the probe runs
        // in a task. Its end restores the environment, so the second check below can run the
        // program.
        const test_support::TooLargeEnvironment environment;
        state_.set_check_java_task(runtime_, survival_, config_, context_);
        settle(survival_);
    }
    // The status reports no usable runtime while the path stays in the config: failing to run a
    // check is kept apart from a check that finds the wrong version.
    EXPECT_EQ(state_.status(), JavaStatus::NotInstalled);
    EXPECT_EQ(config_.java_paths.at("Survival"), configured.string());
    const std::vector<std::string> errors = capture.messages(shared::logs::Level::Error);
    // Stops the test before errors[0] is read from an empty list, and also rules out a second
    // error.
    ASSERT_EQ(errors.size(), 1U);
    EXPECT_EQ(errors[0], "Could not check the Java runtime \"" + configured.string() + "\" that is set for this instance; it stays set:\n" +
                             "Failed to run \"" + configured.string() + "\" -version: Argument list too long");

    state_.set_check_java_task(runtime_, survival_, config_, context_);  // the next check, which can run
    settle(survival_);
    EXPECT_EQ(state_.status(), JavaStatus::Installed);
    EXPECT_EQ(saved_java_paths().at("Survival"), configured.string());
}

TEST_F(JavaStateTest, ANewCheckReplacesARunningOneAndItsProbeEnds) {
    write_fake_java(dir_ / "hanging" / "java", test_support::hanging(dir_ / "pid"));
    write_fake_java(dir_ / "bin" / "java", test_support::reporting("17.0.2"));
    config_.java_paths["Survival"] = (dir_ / "hanging" / "java").string();
    state_.set_check_java_task(runtime_, survival_, config_, context_);
    // Waits until the fake java has written its process id. Otherwise the next check could replace
    // the first before its probe had started, and there would be no process to end.
    ASSERT_TRUE(test_support::eventually([&] { return test_support::written_pid(dir_ / "pid") != 0; }));

    // Drops the hanging path so that the second check falls back to the search, which finds the
    // java on PATH and stores its full path.
    config_.java_paths.erase("Survival");
    state_.set_check_java_task(runtime_, survival_, config_, context_);
    settle(survival_);
    EXPECT_EQ(state_.status(), JavaStatus::Installed);
    EXPECT_EQ(config_.java_paths.at("Survival"), (dir_ / "bin" / "java").string());
    // The probe's process may end a little after the new result is in, hence the wait.
    EXPECT_TRUE(test_support::eventually([&] { return test_support::reaped(test_support::written_pid(dir_ / "pid")); }));
}

// A result carries the instance it was made for, so taking it while another is selected fills that
// instance's path and nothing else.
TEST_F(JavaStateTest, ACheckResultGoesToItsInstanceAndLeavesTheStatusOfTheSelectedOne) {
    write_fake_java(dir_ / "bin" / "java", test_support::reporting("17.0.2"));
    state_.set_check_java_task(runtime_, {"Creative", "17"}, config_, context_);
    // Survival is selected now; the frame takes Creative's result.
    ASSERT_TRUE(test_support::eventually([&] {
        EXPECT_TRUE(state_.take_results(runtime_, survival_, config_, context_).ok());
        return config_.java_paths.contains("Creative");
    }));
    EXPECT_EQ(config_.java_paths.at("Creative"), (dir_ / "bin" / "java").string());
    EXPECT_FALSE(config_.java_paths.contains("Survival"));
    // The loop stops at the very frame that took Creative's result, so these lines see the state
    // right after it: Survival is still unchecked, and its check waits for the following frame.
    EXPECT_EQ(state_.status(), JavaStatus::Checking);
    EXPECT_FALSE(state_.has_check_task());
    // The next frame checks for the selected instance.
    settle(survival_);
    EXPECT_EQ(state_.status(), JavaStatus::Installed);
    EXPECT_EQ(config_.java_paths.at("Survival"), (dir_ / "bin" / "java").string());
}

TEST_F(JavaStateTest, ADownloadInstallsTheRuntimeAndStoresItsPath) {
    // The first check has to end before the download, with nothing on offer yet, so that Installed
    // can come from the download alone.
    settle(survival_);
    ASSERT_EQ(state_.status(), JavaStatus::NotInstalled);
    offer_runtime("17.0.9");
    state_.download_java(runtime_, survival_, config_);
    EXPECT_TRUE(state_.has_download_task());
    settle(survival_);
    EXPECT_EQ(state_.status(), JavaStatus::Installed);
    // The folder is named after the version the target asked for, "17", and not after the
    // archive's top directory.
    const std::string installed = (java_dir() / "17" / "bin" / "java").string();
    EXPECT_EQ(config_.java_paths.at("Survival"), installed);
    EXPECT_EQ(saved_java_paths().at("Survival"), installed);
    // The bar keeps its last state after the task is gone: a known length, fully reached.
    const tasks::ProgressBarState bar = state_.progress_bar().state();
    EXPECT_EQ(bar.message, lang::LangMessage(lang::LangMessage::DownloadingJava));
    EXPECT_GT(bar.length, 0U);
    EXPECT_EQ(bar.position, bar.length);
}

// A download for Creative ends while Survival is selected: it is stored for Creative, and Survival
// is checked again, so when it needs the same version it has it without a second download.
TEST_F(JavaStateTest, ADownloadForAnInstanceNoLongerSelectedIsStoredForItAndTheSelectedOneIsCheckedAgain) {
    const std::string installed = (java_dir() / "17" / "bin" / "java").string();
    struct Case {
        std::string name;
        JavaTarget selected;
        JavaStatus status;
        std::map<std::string, std::string> paths;
    };
    const Case cases[] = {
        {"the selected instance needs the same version", survival_, JavaStatus::Installed, {{"Creative", installed}, {"Survival", installed}}},
        {"it needs another", {"Survival", "21"}, JavaStatus::NotInstalled, {{"Creative", installed}}},
    };
    offer_runtime("17.0.9");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Removes what the case before installed. A check looks in this folder too, which is how
        // Survival gets its path in the first case, so a leftover would make the NotInstalled
        // precondition fail.
        fs::remove_all(java_dir());
        config_.java_paths.clear();
        state_.set_check_java_task(runtime_, c.selected, config_, context_);
        settle(c.selected);
        ASSERT_EQ(state_.status(), JavaStatus::NotInstalled);
        state_.download_java(runtime_, {"Creative", "17"}, config_);
        // Covers two tasks in turn: the download for Creative, then the new check of the selected
        // instance. For "17" that check finds the fresh runtime; for "21" the 17.0.9 does not fit,
        // so Survival gets no entry.
        settle(c.selected);
        EXPECT_EQ(state_.status(), c.status);
        EXPECT_EQ(config_.java_paths, c.paths);
        EXPECT_EQ(saved_java_paths(), c.paths);
    }
}

TEST_F(JavaStateTest, OnlyDownloadFailuresOtherThanAMissingConnectionAreLogged) {
    settle(survival_);
    struct Case {
        std::string name;
        std::string answer;
        int status;
        JavaStatus expected;
        std::size_t records;
    };
    const Case cases[] = {
        {"the service cannot be reached", "[]", 523, JavaStatus::NoConnection, 0},
        {"the service answers an object", R"({"message":"busy"})", 200, JavaStatus::DownloadError, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        packages_.answer("tar.gz", c.answer, c.status);
        // Created anew for each case, so the record counts start from zero.
        shared::logs::LogCapture capture;
        state_.download_java(runtime_, survival_, config_);
        settle(survival_);
        EXPECT_EQ(state_.status(), c.expected);
        std::vector<std::string> records;
        for (const auto& record : capture.records()) {
            // Filters by target, since other code may log during the same download.
            if (record.target == "launcher::app::java_state") records.push_back(record.message);
        }
        ASSERT_EQ(records.size(), c.records);
        if (c.records == 1) {
            EXPECT_EQ(records[0], "Error downloading Java:\nNo versions array");
            EXPECT_EQ(capture.records().back().level, shared::logs::Level::Error);
        }
    }
}

TEST_F(JavaStateTest, ACancelledDownloadKeepsItsHandleUntilTakenAndChangesNothing) {
    settle(survival_);
    // The target needs 17, so this one fails after its bytes have arrived. That leaves the bar
    // above zero, which gives the reset below something to reset.
    offer_runtime("11.0.2");  // downloaded in full, then refused
    state_.download_java(runtime_, survival_, config_);
    settle(survival_);
    ASSERT_EQ(state_.status(), JavaStatus::DownloadError);
    ASSERT_GT(state_.progress_bar().state().position, 0U);
    // Taken after the refused download, so whatever that one left counts as the starting state and
    // a difference can come only from the cancelled one.
    const auto before = test_support::tree_snapshot(dir_ / "launcher");

    // The archive's server accepts the connection and never answers.
    packages_.answer("tar.gz", R"([{"download_url":")" + silent_.url("/zulu/x.tar.gz") + R"("}])");
    state_.download_java(runtime_, survival_, config_);
    // The bar is reset by download_java itself, before a frame runs, so the old progress never
    // shows in the new window.
    EXPECT_EQ(state_.progress_bar().state().position, 0U);
    EXPECT_EQ(state_.progress_bar().state().length, 0U);
    state_.cancel_download();
    EXPECT_TRUE(state_.has_download_task());  // the window stays until the frame takes the result
    // A single frame must be enough once the download is cancelled, although the server never
    // answers; there is no wait loop here.
    ASSERT_TRUE(state_.take_results(runtime_, survival_, config_, context_).ok());
    EXPECT_FALSE(state_.has_download_task());
    EXPECT_EQ(state_.status(), JavaStatus::NotInstalled);
    EXPECT_EQ(test_support::tree_snapshot(dir_ / "launcher"), before);
}

}  // namespace
}  // namespace launcher::app
