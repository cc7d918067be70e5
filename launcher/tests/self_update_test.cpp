// The self-update with the launcher's own binary installed as a player's copy, against a fake
// update service: a new copy stays only once it has shown its first frame, a crash at any step
// leaves a launcher that runs at the install path, and an update never repeats itself.
#include <signal.h>
#include <sys/stat.h>

#include <filesystem>
#include <mutex>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <build_settings.hpp>

#include "support/archive_writer.hpp"
#include "support/fake_update_service.hpp"
#include "support/launcher_process.hpp"
#include "support/tree_snapshot.hpp"
#include "utils/data_dir_lock.hpp"

namespace {

namespace fs = std::filesystem;
using test_support::ArchiveEntry;
using test_support::FakeUpdateService;
using test_support::LauncherProcess;
using test_support::ScopedEnv;

constexpr const char* kUpdater = "Sorvel Launcher Updater";
constexpr const char* kMainWindow = "Sorvel Launcher";

// The launcher's binary without its debugging sections, so that copies and archives of it stay
// quick to make.
const std::string& launcher_binary() {
    static const std::string bytes = [] {
        test_support::TempDir dir;
        const fs::path stripped = dir / "launcher";
        auto strip = shared::process::spawn({"strip", "--strip-debug", "-o", stripped.string(), LAUNCHER_PATH});
        if (strip && strip->wait()->success()) return test_support::read_all(stripped);
        return test_support::read_all(LAUNCHER_PATH);
    }();
    return bytes;
}

// An identifier the running build does not have.
std::string other_build_id() { return std::string(build_settings::build_id) == std::string(40, 'f') ? std::string(40, 'e') : std::string(40, 'f'); }

std::string script(const std::string& body) { return "#!/bin/sh\n" + body + "\n"; }

// A player's installed copy in "<home>/apps/sorvel_launcher", updated from a service that always
// publishes another build.
struct SelfUpdate : ::testing::Test {
    LauncherProcess launcher;
    FakeUpdateService service;
    std::mutex archive_mutex;
    std::string archive;  // what the service serves now
    fs::path apps = launcher.home / "apps";
    fs::path installed = apps / "sorvel_launcher";

    void SetUp() override {
        if (!test_support::have_display()) GTEST_SKIP() << "no X server: DISPLAY is not set";
#if !LAUNCHER_SETTINGS_FROM_ENVIRONMENT
        GTEST_SKIP() << "the launcher reaches the test's update service only in a build with -DLAUNCHER_SETTINGS_FROM_ENVIRONMENT=ON";
#endif
        fs::create_directories(installed);
        test_support::write_all(installed / "sorvel-launcher", launcher_binary());
        fs::permissions(installed / "sorvel-launcher", fs::perms(0755));
        launcher.program = installed / "sorvel-launcher";
        launcher.addresses["LAUNCHER_SERVICE_BASE_URL"] = service.server.url("");
        service.version(other_build_id() + "\n");
        service.server.handle(FakeUpdateService::kArchivePath, [this](const httplib::Request&, httplib::Response& response) {
            std::lock_guard lock(archive_mutex);
            response.set_content(archive, "application/octet-stream");
        });
    }

    void serve_archive(std::string bytes) {
        std::lock_guard lock(archive_mutex);
        archive = std::move(bytes);
    }

    // The new copy: the launcher itself plus a file that tells it apart, or `executable` instead.
    static std::string new_copy(std::optional<std::string> executable = std::nullopt, std::vector<ArchiveEntry> more = {}) {
        std::vector<ArchiveEntry> entries{ArchiveEntry::directory("update/"),
                                          ArchiveEntry::file("update/sorvel-launcher", executable.value_or(launcher_binary()), 0755),
                                          ArchiveEntry::file("update/new.txt", "new")};
        entries.insert(entries.end(), more.begin(), more.end());
        return test_support::write_archive(entries);
    }

    std::vector<std::string> staging_leftovers() const {
        std::vector<std::string> found;
        for (const auto& entry : fs::directory_iterator(apps)) {
            if (entry.path().filename() != "sorvel_launcher") found.push_back(entry.path().filename().string());
        }
        return found;
    }

    // The window of a launcher this test did not start itself (one the update started).
    static std::optional<test_support::XWindow> wait_for_other_window(const std::string& title, int width, int height) {
        std::optional<test_support::XWindow> found;
        test_support::eventually([&] {
            found = test_support::find_window(title);
            return found && found->width == width && found->height == height;
        }, std::chrono::seconds(60));
        return found;
    }

    // Ends a launcher this test did not start itself (one the update started) through its window,
    // and waits until it has let go of the data directory.
    void end_launcher_of_window(const std::string& title) {
        const auto pid = test_support::window_pid(title);
        ASSERT_TRUE(pid);
        ::kill(*pid, SIGINT);
        EXPECT_TRUE(test_support::eventually([&] { return launcher::utils::DataDirLock::acquire(launcher.data_dir).ok(); },
                                             std::chrono::seconds(60)));
    }

    // A start of the installed copy with the updater skipped: it reaches the main window and ends.
    void expect_installed_copy_runs() {
        ScopedEnv marker("LAUNCHER_DEV", "");
        launcher.start({});
        const auto window = launcher.wait_for_window(kMainWindow, 670, 450);
        launcher.interrupt();
        EXPECT_TRUE(window) << launcher.log();
        EXPECT_EQ(launcher.wait_for_exit().code, 0) << launcher.log();
    }
};

// Each new copy fails in its own way; the player keeps the installed copy byte for byte, the
// updater shows the failure (the log says why), and that copy starts afterwards.
TEST_F(SelfUpdate, RealLauncherSwapsBackANewCopyThatDoesNotShowItsWindow) {
    struct Case {
        const char* name;
        std::string executable;
        const char* start_limit_ms;
        std::string reason;
    };
    const Case cases[] = {
        {"fails after 2 s", script("sleep 2\nexit 1"), "60000", "The updated launcher ended before it showed its window (status 1)"},
        {"exits 0 at once", script("exit 0"), "60000", "The updated launcher ended before it showed its window (status 0)"},
        {"never draws a frame", script("exec sleep 600"), "2000", "The updated launcher showed no window within 2000 ms and was ended"},
    };
    const auto before = test_support::tree_snapshot(installed);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        serve_archive(new_copy(c.executable));
        ScopedEnv marker("LAUNCHER_DEV", std::nullopt);
        ScopedEnv limit("LAUNCHER_UPDATE_START_LIMIT_MS", c.start_limit_ms);
        fs::remove(launcher.data_dir / "logs/launcher.log");
        launcher.start({"--launch"});

        EXPECT_TRUE(test_support::eventually([&] { return launcher.log().find("Error replacing launcher") != std::string::npos; },
                                             std::chrono::seconds(120)));
        const auto updater = launcher.wait_for_window(kUpdater, 300, 150);  // the failure stays on the updater screen
        launcher.interrupt();
        EXPECT_EQ(launcher.wait_for_exit().code, 0);
        ASSERT_TRUE(updater) << launcher.log();
        const std::string log = launcher.log();
        EXPECT_NE(log.find("ERROR - Error replacing launcher:\n"), std::string::npos) << log;
        EXPECT_NE(log.find(c.reason), std::string::npos) << log;
        EXPECT_TRUE(test_support::tree_snapshot(installed) == before);
        EXPECT_EQ(staging_leftovers(), std::vector<std::string>{});
        expect_installed_copy_runs();
    }
}

// A healthy new copy that takes 3 s to its first frame stays. The service still publishes another
// build (a publishing mistake): the new copy says so in the log and opens the main window instead
// of downloading again.
TEST_F(SelfUpdate, RealLauncherKeepsASlowHealthyCopyAndNeverUpdatesTwice) {
    serve_archive(new_copy(script("sleep 3\nexec \"$(dirname \"$0\")/launcher-binary\" \"$@\""),
                             {ArchiveEntry::file("update/launcher-binary", launcher_binary(), 0755)}));
    ScopedEnv marker("LAUNCHER_DEV", std::nullopt);
    ScopedEnv limit("LAUNCHER_UPDATE_START_LIMIT_MS", "60000");
    launcher.start({"--launch"});

    const auto status = launcher.wait_for_exit();  // after the new copy's first frame
    EXPECT_EQ(status.code, 0) << launcher.log();
    ASSERT_TRUE(wait_for_other_window(kMainWindow, 670, 450)) << launcher.log();
    end_launcher_of_window(kMainWindow);

    EXPECT_EQ(test_support::read_all(installed / "new.txt"), "new");
    EXPECT_EQ(staging_leftovers(), std::vector<std::string>{});
    EXPECT_EQ(service.server.count(FakeUpdateService::kArchivePath), 1U);
    EXPECT_EQ(service.server.count(FakeUpdateService::kVersionPath), 2U);
    const std::string log = launcher.log();
    EXPECT_NE(log.find("INFO - The updated launcher has started"), std::string::npos) << log;
    EXPECT_NE(log.find("ERROR - The update service publishes build \"" + other_build_id() + "\" but the update just installed is build " +
                       std::string(build_settings::build_id) + ": not updating again"),
              std::string::npos)
        << log;
    EXPECT_EQ(log.find("Error replacing launcher"), std::string::npos) << log;
}

// The updating launcher dies at each step of the swap; the next start of the install path finds
// a launcher that runs: the previous copy unless the new one had shown that it works.
TEST_F(SelfUpdate, RealLauncherKilledAtAnyStepOfTheSwapLeavesALauncherThatRuns) {
    struct Case {
        const char* step;
        bool new_copy_fails;  // the new copy exits at once, so the swap goes back
        bool new_copy_kept;
    };
    const Case cases[] = {
        {"staged", false, false},   {"recorded", false, false},  {"exchanged", false, false},
        {"started", false, false},  {"confirmed", false, true},  {"swapped-back", true, false},
    };
    const auto before = test_support::tree_snapshot(installed);
    const std::string healthy = new_copy();
    const std::string failing = new_copy(script("exit 3"));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.step);
        serve_archive(c.new_copy_fails ? failing : healthy);
        {
            ScopedEnv marker("LAUNCHER_DEV", std::nullopt);
            ScopedEnv stop("LAUNCHER_UPDATE_STOP_AT", c.step);
            ScopedEnv limit("LAUNCHER_UPDATE_START_LIMIT_MS", "60000");
            launcher.start({});
            const auto killed = launcher.wait_for_exit();
            EXPECT_EQ(killed.signal, SIGKILL) << launcher.log();
        }
        // The new copy started before the crash runs on by itself, on the data directory.
        if (c.step == std::string("started") || c.step == std::string("confirmed")) {
            ASSERT_TRUE(wait_for_other_window(kMainWindow, 670, 450)) << launcher.log();
            end_launcher_of_window(kMainWindow);
        }

        expect_installed_copy_runs();

        if (c.new_copy_kept) {
            EXPECT_EQ(test_support::read_all(installed / "new.txt"), "new");
        } else {
            EXPECT_TRUE(test_support::tree_snapshot(installed) == before);
        }
        EXPECT_EQ(staging_leftovers(), std::vector<std::string>{});
        // Back to the first state for the next step.
        fs::remove_all(installed);
        fs::create_directories(installed);
        test_support::write_all(installed / "sorvel-launcher", launcher_binary());
        fs::permissions(installed / "sorvel-launcher", fs::perms(0755));
    }
}

}  // namespace
