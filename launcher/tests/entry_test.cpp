// The entry: the command line and the first window's choice in the process, then the launcher's
// own binary as a user would start it ("RealLauncher" tests: they share one X server, one at a time).
#include <cerrno>

#include <gtest/gtest.h>

#include <build_settings.hpp>

#include "app/startup.hpp"
#include "logs/logs.hpp"
#include "support/fake_update_service.hpp"
#include "support/launcher_process.hpp"

namespace {

namespace fs = std::filesystem;
using launcher::app::CommandLine;
using launcher::app::EarlyExit;
using test_support::LauncherProcess;
using test_support::ScopedEnv;

// A row with a launch value expects parse_command_line to return a CommandLine, one without
// expects an EarlyExit with the row's status. The empty command line is a normal start with launch
// false, and "-l" with "-h" shows that help beats the launch switch.
TEST(CommandLine, TakesTheLaunchSwitchAndRefusesEverythingElseWithStatus2) {
    struct Case {
        std::vector<std::string> arguments;
        std::optional<bool> launch;  // none: the program ends at once
        int status = 0;
    };
    const Case cases[] = {
        {{}, false},
        {{"-l"}, true},
        {{"--launch"}, true},
        {{"--launch", "-l"}, true},
        {{"--help"}, std::nullopt, 0},
        {{"-h"}, std::nullopt, 0},
        {{"--unknown"}, std::nullopt, 2},
        {{"instances.json"}, std::nullopt, 2},
        {{"--launch=1"}, std::nullopt, 2},
        {{"-lx"}, std::nullopt, 2},
        {{"--version"}, std::nullopt, 2},
        {{"-x", "--help"}, std::nullopt, 2},  // an error wins over the help, wherever it stands
        {{"--help", "-x"}, std::nullopt, 2},
        {{"--help=1"}, std::nullopt, 2},
        {{"-l", "-h"}, std::nullopt, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.arguments));
        const auto parsed = launcher::app::parse_command_line(c.arguments);
        // This asks whether the optional holds a value, not whether that value is true: the empty
        // command line, with launch false, takes this branch too.
        if (c.launch) {
            ASSERT_TRUE(std::holds_alternative<CommandLine>(parsed));
            EXPECT_EQ(std::get<CommandLine>(parsed).launch, *c.launch);
            continue;
        }
        ASSERT_TRUE(std::holds_alternative<EarlyExit>(parsed));
        const EarlyExit& exit = std::get<EarlyExit>(parsed);
        EXPECT_EQ(exit.status, c.status);
        // Help (status 0) goes to standard output and an error (status 2) to standard error, so
        // the stream follows from the status.
        EXPECT_EQ(exit.to_stderr, c.status != 0);
        EXPECT_FALSE(exit.text.empty());
    }
    const auto help = std::get<EarlyExit>(launcher::app::parse_command_line({"--help"})).text;
    EXPECT_NE(help.find("Generates instances based on a description file"), std::string::npos) << help;
    EXPECT_NE(help.find("-l,--launch"), std::string::npos) << help;
    EXPECT_NE(help.find("Launch the game in the last used configuration"), std::string::npos) << help;
}

// updater_runs takes the marker's value, null when it is unset. Bytes that are not UTF-8 count as
// unset and log nothing, while an empty string counts as set: the tests below rely on that when
// they give LAUNCHER_DEV the value "".
TEST(Startup, TheDevelopmentMarkerSkipsTheUpdaterWhateverItsText) {
    shared::logs::LogCapture log;
    EXPECT_TRUE(launcher::app::updater_runs(nullptr));
    EXPECT_TRUE(launcher::app::updater_runs("\xff"));  // not text
    EXPECT_TRUE(log.messages().empty());
    EXPECT_FALSE(launcher::app::updater_runs(""));
    EXPECT_FALSE(launcher::app::updater_runs("1"));
    EXPECT_EQ(log.records().size(), 2U);
    EXPECT_EQ(log.records().front().target, "launcher::update_app::app");
    EXPECT_EQ(log.records().front().level, shared::logs::Level::Info);

    // first_window(true) is the updater's window and first_window(false) the main one; the
    // RealLauncher tests find the windows by these same titles and sizes.
    const auto updater = launcher::app::first_window(true);
    EXPECT_EQ(std::tie(updater.title, updater.width, updater.height), std::make_tuple("Sorvel Launcher Updater", 300, 150));
    const auto main = launcher::app::first_window(false);
    EXPECT_EQ(std::tie(main.title, main.width, main.height), std::make_tuple("Sorvel Launcher", 670, 450));
}

// The damaged config.json serves as a probe: a launcher that read it would move it aside, so
// finding the same bytes afterwards shows that the run ended earlier. The log file exists by then
// but is empty, since help and errors go to the standard streams alone.
TEST(RealLauncher, HelpAndCommandLineErrorsEndBeforeTheConfigurationIsRead) {
    struct Case {
        std::vector<std::string> arguments;
        int status;
    };
    for (const Case& c : {Case{{"--help"}, 0}, Case{{"--unknown"}, 2}, Case{{"instances.json"}, 2}, Case{{"--launch=1"}, 2},
                          Case{{"-x", "--help"}, 2}}) {
        SCOPED_TRACE(c.arguments.front());
        LauncherProcess launcher;
        fs::create_directories(launcher.data_dir);
        test_support::write_all(launcher.data_dir / "config.json", "{\"lang\":");  // read, it would be moved aside
        launcher.start(c.arguments);
        const auto status = launcher.wait_for_exit();
        EXPECT_EQ(status.code, c.status);
        EXPECT_TRUE(fs::exists(launcher.data_dir / "logs/launcher.log"));
        EXPECT_EQ(test_support::read_all(launcher.data_dir / "config.json"), "{\"lang\":");
        EXPECT_EQ(launcher.log(), "");
        if (c.status == 0) {
            EXPECT_NE(launcher.standard_output().find("Generates instances based on a description file"), std::string::npos);
            EXPECT_NE(launcher.standard_output().find("--launch"), std::string::npos);
        } else {
            EXPECT_EQ(launcher.standard_output(), "");
            EXPECT_FALSE(launcher.standard_error().empty());
        }
    }
}

// Standard error on a pipe nobody reads: the launcher's writes there fail (EPIPE) rather than
// ending it, so the window opens and SIGINT ends it normally.
TEST(RealLauncher, OpensTheMainWindowWithTheMarkerAndSurvivesAnUnreadStandardError) {
    if (!test_support::have_display()) GTEST_SKIP() << "no X server: DISPLAY is not set";
#if !LAUNCHER_SETTINGS_FROM_ENVIRONMENT
    GTEST_SKIP() << "the main window would reach the real services: only a build with -DLAUNCHER_SETTINGS_FROM_ENVIRONMENT=ON "
                    "takes the test's offline addresses";
#endif
    // An empty marker is enough to skip the updater, so the main window is the first to open.
    ScopedEnv marker("LAUNCHER_DEV", "");
    // A log filter inherited from the shell could hide the WARN and INFO lines compared below.
    ScopedEnv filter("LAUNCHER_LOG", std::nullopt);
    LauncherProcess launcher;
    fs::create_directories(launcher.data_dir);
    test_support::write_all(launcher.data_dir / "config.json", "{\"lang\":");  // damaged: a warning on standard error
    launcher.start({}, false);

    const auto window = launcher.wait_for_window("Sorvel Launcher", 670, 450);
    // The launcher is ended and waited for before the window is checked, so a window that did not
    // appear still leaves a finished process and its full log for the failure message.
    launcher.interrupt();  // nothing when it has ended already
    const auto status = launcher.wait_for_exit();
    // Checked first, because a launcher killed by SIGPIPE would also lack its window, and the
    // signal names the cause.
    ASSERT_FALSE(status.signal) << "ended by signal " << *status.signal;
    ASSERT_TRUE(window) << launcher.log();
    EXPECT_EQ(status.code, 0);
    const std::string log = launcher.log();
    EXPECT_TRUE(log.starts_with("WARN - Config file " + (launcher.data_dir / "config.json").string() + " is unusable")) << log;
    EXPECT_NE(log.find("INFO - Running from a development build"), std::string::npos) << log;
    EXPECT_TRUE(log.ends_with("INFO - Exiting...\n")) << log;
}

// A second launcher on the data directory of a running one says so and ends before it reads a
// stored file: the damaged configuration it would move aside stays where it is.
TEST(RealLauncher, ASecondLauncherOnTheSameDataDirectoryEndsAtOnce) {
    if (!test_support::have_display()) GTEST_SKIP() << "no X server: DISPLAY is not set";
#if !LAUNCHER_SETTINGS_FROM_ENVIRONMENT
    GTEST_SKIP() << "the main window would reach the real services: only a build with -DLAUNCHER_SETTINGS_FROM_ENVIRONMENT=ON "
                    "takes the test's offline addresses";
#endif
    ScopedEnv marker("LAUNCHER_DEV", "");
    LauncherProcess first;
    first.start({});
    ASSERT_TRUE(first.wait_for_window("Sorvel Launcher", 670, 450)) << first.log();
    // Written once the first launcher's window is open; put there before its start, the first
    // launcher itself would move it aside and the check at the end would prove nothing about the
    // second.
    test_support::write_all(first.data_dir / "config.json", "{\"lang\":");

    LauncherProcess second;
    second.data_home = first.data_home;
    second.data_dir = first.data_dir;
    second.start({"--launch"});
    const auto status = second.wait_for_exit();

    EXPECT_EQ(status.code, 1);
    const std::string said = "ERROR - Another launcher is already running on " + first.data_dir.string() + "\n";
    EXPECT_NE(second.standard_error().find(said), std::string::npos) << second.standard_error();
    // Both launchers share one log file, so the second one's line is found through the first.
    EXPECT_NE(first.log().find(said), std::string::npos) << first.log();
    EXPECT_EQ(test_support::read_all(first.data_dir / "config.json"), "{\"lang\":");
    first.interrupt();
    EXPECT_EQ(first.wait_for_exit().code, 0);
}

// A file system that cannot lock at all (an NFS home without its lock daemon): the launcher runs
// without the lock and says so in its log. Any other failure to lock stays fatal, its message in
// the log as well.
TEST(RealLauncher, ADataDirectoryThatCannotBeLockedStopsTheLauncherOnlyWhenLocksWork) {
    if (!test_support::have_display()) GTEST_SKIP() << "no X server: DISPLAY is not set";
#if !LAUNCHER_SETTINGS_FROM_ENVIRONMENT
    GTEST_SKIP() << "the failure is injected only in a build with -DLAUNCHER_SETTINGS_FROM_ENVIRONMENT=ON";
#endif
    ScopedEnv marker("LAUNCHER_DEV", "");
    {
        // ENOLCK is one of the errors that DataDirLock reports as Unsupported, which lets the
        // launcher go on with a warning.
        ScopedEnv injected("LAUNCHER_DATA_DIR_LOCK_ERRNO", std::to_string(ENOLCK));
        LauncherProcess launcher;
        launcher.start({});
        const auto window = launcher.wait_for_window("Sorvel Launcher", 670, 450);
        launcher.interrupt();
        EXPECT_EQ(launcher.wait_for_exit().code, 0);
        ASSERT_TRUE(window) << launcher.log();
        EXPECT_NE(launcher.log().find("WARN - Running without the lock on " + launcher.data_dir.string() +
                                      ", so a second launcher there is not stopped: The data directory's file system cannot lock files"),
                  std::string::npos)
            << launcher.log();
    }
    // EIO is not such an error: the launcher ends by itself with status 101, so no window is
    // awaited and no interrupt sent.
    ScopedEnv injected("LAUNCHER_DATA_DIR_LOCK_ERRNO", std::to_string(EIO));
    LauncherProcess launcher;
    launcher.start({});
    EXPECT_EQ(launcher.wait_for_exit().code, 101);
    const std::string said = "ERROR - Failed to lock \"" + (launcher.data_dir / "launcher.lock").string() + "\": ";
    EXPECT_NE(launcher.log().find(said), std::string::npos) << launcher.log();
    EXPECT_NE(launcher.standard_error().find(said), std::string::npos) << launcher.standard_error();
}

// Walks the path from updater to main window. The service's answer is held back until the test has
// looked for the updater's window, as a quick answer could close that window before it is found.
TEST(RealLauncher, TheUpdaterHandsOverToTheMainWindowAroundTheSameCentre) {
    if (!test_support::have_display()) GTEST_SKIP() << "no X server: DISPLAY is not set";
#if !LAUNCHER_SETTINGS_FROM_ENVIRONMENT
    GTEST_SKIP() << "the launcher reaches the test's update service only in a build with -DLAUNCHER_SETTINGS_FROM_ENVIRONMENT=ON";
#endif
    // The update service answers with the running build's identifier once the test lets it.
    test_support::TestServer updates;
    std::mutex mutex;
    std::condition_variable released_cv;
    bool released = false;
    updates.handle(test_support::FakeUpdateService::kVersionPath, [&](const httplib::Request&, httplib::Response& response) {
        std::unique_lock lock(mutex);
        // The predicate is tested before waiting, so a release that comes ahead of the request is
        // not lost.
        released_cv.wait(lock, [&] { return released; });
        // Equal to the running build's identifier, the answer offers nothing newer, and the
        // launcher goes on to its main window in place of an update.
        response.set_content(std::string(build_settings::build_id) + "\n", "text/plain");
    });
    const auto release = [&] {
        std::lock_guard lock(mutex);
        released = true;
        released_cv.notify_all();
    };
    // The marker must be unset here, as even an empty value would skip the updater.
    ScopedEnv marker("LAUNCHER_DEV", std::nullopt);
    LauncherProcess launcher;
    launcher.addresses["LAUNCHER_SERVICE_BASE_URL"] = updates.url("");
    launcher.start({"--launch"});

    const auto updater = launcher.wait_for_window("Sorvel Launcher Updater", 300, 150);
    // Released before the assertion: a failed ASSERT_TRUE returns from the test, and the handler
    // would then wait for good.
    release();
    ASSERT_TRUE(updater) << launcher.log();
    EXPECT_FALSE(updater->fixed_size);
    const auto main = launcher.wait_for_window("Sorvel Launcher", 670, 450);
    ASSERT_TRUE(main) << launcher.log();
    // The windows differ in size, so equal centres mean a moved corner: an updater at (400, 300)
    // has its centre at (550, 375), and the 670 by 450 main window must then start at (215, 150).
    EXPECT_EQ(main->centre_x(), updater->centre_x());
    EXPECT_EQ(main->centre_y(), updater->centre_y());
    EXPECT_TRUE(main->fixed_size);

    launcher.interrupt();
    EXPECT_EQ(launcher.wait_for_exit().code, 0);
    EXPECT_TRUE(launcher.log().ends_with("INFO - Exiting...\n")) << launcher.log();
}

}  // namespace
