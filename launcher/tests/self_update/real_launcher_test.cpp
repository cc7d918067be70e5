// The self-update with the launcher's own binary installed as a player's copy, against a fake
// update service. Every kind of new copy meets every fate of the updating launcher; afterwards the
// install path starts a launcher that shows its window, and no staging directory is left once it
// has. At every step a launcher started by hand on the same data directory is refused.
#include <signal.h>

#include <filesystem>
#include <mutex>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <build_settings.hpp>

#include "support/archive_writer.hpp"
#include "support/fake_update_service.hpp"
#include "support/gate.hpp"
#include "support/launcher_process.hpp"
#include "support/tree_snapshot.hpp"
#include "utils/data_dir_lock.hpp"

namespace {

namespace fs = std::filesystem;
using test_support::ArchiveEntry;
using test_support::FakeUpdateService;
using test_support::Gate;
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

enum class NewCopy { Works, FailsBeforeItsWindow, HangsBeforeItsWindow, ShowsItsWindowAndExits };
enum class Fate { Survives, KilledWhileItWaits, KilledAfterInstalling };

std::string name_of(NewCopy copy) {
    switch (copy) {
        case NewCopy::Works: return "Works";
        case NewCopy::FailsBeforeItsWindow: return "FailsBeforeItsWindow";
        case NewCopy::HangsBeforeItsWindow: return "HangsBeforeItsWindow";
        case NewCopy::ShowsItsWindowAndExits: return "ShowsItsWindowAndExits";
    }
    return "";
}

std::string name_of(Fate fate) {
    switch (fate) {
        case Fate::Survives: return "Survives";
        case Fate::KilledWhileItWaits: return "KilledWhileItWaits";
        case Fate::KilledAfterInstalling: return "KilledAfterInstalling";
    }
    return "";
}

// The new copy's executable: a script that, started by the update, writes down its arguments and
// waits at the test's gate, then goes on as `copy` does. The ones that show a window run the
// launcher's binary, which lies beside it; the one that exits kills itself right after its word.
std::string new_copy_archive(NewCopy copy) {
    const std::string run_launcher = "exec \"$(dirname \"$0\")/launcher-binary\" \"$@\"";
    std::string body;
    switch (copy) {
        case NewCopy::Works: body = run_launcher; break;
        case NewCopy::FailsBeforeItsWindow: body = "exit 1"; break;
        case NewCopy::HangsBeforeItsWindow: body = "exec sleep 600"; break;
        case NewCopy::ShowsItsWindowAndExits: body = "LAUNCHER_UPDATE_STOP_AT=shown " + run_launcher; break;
    }
    const std::string script = "#!/bin/sh\n" + Gate::shell_function() +
                               "if [ -p \"$UPDATE_GATE\" ]; then\n"
                               "  { echo \"$#\"; for a in \"$@\"; do echo \"$a\"; done; } > \"$UPDATE_GATE.arguments\"\n"
                               "  passes \"$UPDATE_GATE\"\n"
                               "fi\n" +
                               body + "\n";
    std::vector<ArchiveEntry> entries{ArchiveEntry::directory("update/"), ArchiveEntry::file("update/sorvel-launcher", script, 0755),
                                      ArchiveEntry::file("update/new.txt", "new")};
    if (copy == NewCopy::Works || copy == NewCopy::ShowsItsWindowAndExits) {
        entries.push_back(ArchiveEntry::file("update/launcher-binary", launcher_binary(), 0755));
    }
    return test_support::write_archive(entries);
}

struct Row {
    NewCopy copy;
    Fate fate;
};

void PrintTo(const Row& row, std::ostream* out) { *out << name_of(row.copy) << " copy, updating launcher " << name_of(row.fate); }

// A player's installed copy in "<home>/apps/sorvel_launcher", updated from a service that always
// publishes another build.
struct SelfUpdate : ::testing::TestWithParam<Row> {
    LauncherProcess launcher;
    FakeUpdateService service;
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
    }

    std::vector<std::string> staging_leftovers() const {
        std::vector<std::string> found;
        for (const auto& entry : fs::directory_iterator(apps)) {
            if (entry.path().filename() != "sorvel_launcher") found.push_back(entry.path().filename().string());
        }
        return found;
    }

    bool lock_is_free() const { return launcher::utils::DataDirLock::acquire(launcher.data_dir).ok(); }

    // A launcher started by hand from the install path on the same data directory ends at once.
    void expect_refused(const char* step) {
        SCOPED_TRACE(step);
        ScopedEnv marker("LAUNCHER_DEV", "");
        LauncherProcess by_hand;
        by_hand.program = installed / "sorvel-launcher";
        by_hand.data_home = launcher.data_home;
        by_hand.data_dir = launcher.data_dir;
        by_hand.start({});
        EXPECT_EQ(by_hand.wait_for_exit().code, 1) << by_hand.standard_error();
        EXPECT_NE(by_hand.standard_error().find("Another launcher is already running on " + launcher.data_dir.string()), std::string::npos)
            << by_hand.standard_error();
    }

    // A start of the install path with the updater skipped: it reaches the main window, and what
    // earlier updates left is gone by then.
    void expect_installed_copy_runs() {
        ScopedEnv marker("LAUNCHER_DEV", "");
        launcher.start({});
        const auto window = launcher.wait_for_window(kMainWindow, 670, 450);
        EXPECT_EQ(staging_leftovers(), std::vector<std::string>{});
        launcher.interrupt();
        EXPECT_TRUE(window) << launcher.log();
        EXPECT_EQ(launcher.wait_for_exit().code, 0) << launcher.log();
    }
};

TEST_P(SelfUpdate, EveryNewCopyMeetsEveryFateOfTheUpdatingLauncher) {
    const auto [copy, fate] = GetParam();
    const bool shows_window = copy == NewCopy::Works || copy == NewCopy::ShowsItsWindowAndExits;
    const bool installs = shows_window && fate != Fate::KilledWhileItWaits;
    service.archive(new_copy_archive(copy));
    const auto before = test_support::tree_snapshot(installed);
    Gate gate(launcher.home / "gate");
    {
        ScopedEnv marker("LAUNCHER_DEV", std::nullopt);
        ScopedEnv gate_env("UPDATE_GATE", gate.path().string());
        ScopedEnv limit("LAUNCHER_UPDATE_START_LIMIT_MS", copy == NewCopy::HangsBeforeItsWindow ? "10000" : "60000");
        ScopedEnv stop("LAUNCHER_UPDATE_STOP_AT", fate == Fate::KilledAfterInstalling ? std::optional<std::string>("installed") : std::nullopt);
        launcher.start({"--launch"});
    }

    // The new copy runs from the staging directory and waits at the gate; the old one waits for it.
    const auto new_copy = gate.arrival();
    ASSERT_TRUE(new_copy) << launcher.log();
    EXPECT_EQ(test_support::read_all(gate.path().string() + ".arguments"), "1\n--launch\n");
    expect_refused("while the updating launcher waits");

    if (fate == Fate::KilledWhileItWaits) {
        launcher.kill(SIGKILL);
        EXPECT_EQ(launcher.wait_for_exit().signal, SIGKILL);
    } else {
        // A hanging copy may have been ended at its limit already, gate and all.
        EXPECT_TRUE(gate.release() || copy == NewCopy::HangsBeforeItsWindow);
    }

    if (installs) {
        const auto status = launcher.wait_for_exit();
        if (fate == Fate::Survives) {
            EXPECT_EQ(status.code, 0) << launcher.log();
            EXPECT_NE(launcher.log().find("INFO - The updated launcher has started"), std::string::npos) << launcher.log();
        } else {
            EXPECT_EQ(status.signal, SIGKILL) << launcher.log();
        }
        EXPECT_EQ(launcher.log().find("Error replacing launcher"), std::string::npos) << launcher.log();
    } else if (fate != Fate::KilledWhileItWaits) {
        // The failure stays on the updater screen, and that launcher keeps the data directory.
        const std::string reason = copy == NewCopy::HangsBeforeItsWindow
                                       ? "The updated launcher showed no window within 10000 ms and was ended"
                                       : "The updated launcher ended before it showed its window (status 1)";
        EXPECT_TRUE(test_support::eventually([&] { return launcher.log().find(reason) != std::string::npos; }, std::chrono::seconds(60)))
            << launcher.log();
        EXPECT_TRUE(launcher.wait_for_window(kUpdater, 300, 150)) << launcher.log();
        expect_refused("after the update failed");
        launcher.interrupt();
        EXPECT_EQ(launcher.wait_for_exit().code, 0) << launcher.log();
    }

    if (installs && copy == NewCopy::Works) {
        // The new copy runs on at the install path, on the data directory, and never updates again.
        EXPECT_TRUE(test_support::eventually([&] { return test_support::find_window(kMainWindow).has_value(); }, std::chrono::seconds(60)))
            << launcher.log();
        expect_refused("after the new copy took over");
        const std::string log = launcher.log();
        EXPECT_NE(log.find("ERROR - The update service publishes build \"" + other_build_id() + "\" but the update just installed is build " +
                           std::string(build_settings::build_id) + ": not updating again"),
                  std::string::npos)
            << log;
        EXPECT_EQ(service.server.count(FakeUpdateService::kArchivePath), 1U);
        (void)::kill(*new_copy, SIGINT);
    }
    // Whatever ran has ended (a new copy that never showed its window ended with the launcher that
    // started it).
    EXPECT_TRUE(test_support::eventually([&] { return lock_is_free(); }, std::chrono::seconds(60)));
    if (installs) {
        EXPECT_EQ(test_support::read_all(installed / "new.txt"), "new");
    } else {
        EXPECT_TRUE(test_support::tree_snapshot(installed) == before);
    }
    if (fate != Fate::Survives && (installs || fate == Fate::KilledWhileItWaits)) {
        EXPECT_NE(staging_leftovers(), std::vector<std::string>{});  // until a launcher starts
    }
    expect_installed_copy_runs();
}

std::vector<Row> every_row() {
    std::vector<Row> rows;
    for (const NewCopy copy : {NewCopy::Works, NewCopy::FailsBeforeItsWindow, NewCopy::HangsBeforeItsWindow, NewCopy::ShowsItsWindowAndExits}) {
        for (const Fate fate : {Fate::Survives, Fate::KilledWhileItWaits, Fate::KilledAfterInstalling}) rows.push_back({copy, fate});
    }
    return rows;
}

// "RealLauncher" in the names: they start the launcher's binary and share the X server.
INSTANTIATE_TEST_SUITE_P(RealLauncher, SelfUpdate, ::testing::ValuesIn(every_row()), [](const ::testing::TestParamInfo<Row>& row) {
    return name_of(row.param.copy) + "_" + name_of(row.param.fate);
});

}  // namespace
