// The self-update with the launcher's own binary installed as a player's copy, against a fake
// update service. Every kind of new copy meets every fate of the updating launcher; afterwards the
// install path starts a launcher that shows its window, and no staging directory is left once it
// has. At every step a launcher started by hand on the same data directory is refused. Then the
// ways a player installs and starts it: among their own files, from its own folder, for two data
// directories at once, and beside a folder mounted under a leftover's name.
#include <signal.h>

#include <filesystem>
#include <functional>
#include <iostream>
#include <mutex>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include <gtest/gtest.h>

#include <build_settings.hpp>

#include <nlohmann/json.hpp>

#include "config/runtime_config.hpp"
#include "files/staging_dir.hpp"
#include "support/archive_writer.hpp"
#include "support/fake_game_instance.hpp"
#include "support/fake_launcher_service.hpp"
#include "support/fake_update_service.hpp"
#include "support/game_installation.hpp"
#include "support/gate.hpp"
#include "support/launcher_process.hpp"
#include "support/scoped_mount.hpp"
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

// Writes the launcher's binary as a player's installed copy in `dir`; its executable.
fs::path install_copy(const fs::path& dir) {
    fs::create_directories(dir);
    test_support::write_all(dir / "sorvel-launcher", launcher_binary());
    fs::permissions(dir / "sorvel-launcher", fs::perms(0755));
    return dir / "sorvel-launcher";
}

// Why the launcher's binary cannot meet the test's services here, if it cannot.
std::optional<std::string> cannot_run_here() {
    if (!test_support::have_display()) return "no X server: DISPLAY is not set";
    if (LAUNCHER_SETTINGS_FROM_ENVIRONMENT == 0) {
        return "the launcher reaches the test's update service only in a build with -DLAUNCHER_SETTINGS_FROM_ENVIRONMENT=ON";
    }
    return std::nullopt;
}

// A new copy that a failing test would leave running (on the display, holding its data directory)
// is ended with the test: killed when it is still the process that ran from `home`.
class EndedWithTheTest {
public:
    EndedWithTheTest(pid_t pid, fs::path home) : pid_(pid), home_(std::move(home)) {}
    ~EndedWithTheTest() {
        if (test_support::read_all("/proc/" + std::to_string(pid_) + "/cmdline").find(home_.string()) != std::string::npos) {
            (void)::kill(pid_, SIGKILL);
        }
    }
    EndedWithTheTest(const EndedWithTheTest&) = delete;
    EndedWithTheTest& operator=(const EndedWithTheTest&) = delete;

private:
    pid_t pid_;
    fs::path home_;
};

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

// What an update killed after staging leaves beside the installed copy in `apps`: its marked
// staging directory with a new copy in it.
fs::path interrupted_update(const fs::path& apps) {
    auto staging = shared::files::StagingDir::create(apps, ".sorvel_launcher_update-").value();
    fs::create_directories(staging.path() / "update");
    test_support::write_all(staging.path() / "update" / "sorvel-launcher", "an interrupted update's copy");
    fs::path path = staging.path();
    staging.keep();
    return path;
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
        if (const auto why = cannot_run_here()) GTEST_SKIP() << *why;
        launcher.program = install_copy(installed);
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
    // A hanging copy meant to be found waiting keeps the long limit: it is killed with its launcher.
    const bool times_out = copy == NewCopy::HangsBeforeItsWindow && fate != Fate::KilledWhileItWaits;
    service.archive(new_copy_archive(copy));
    const auto before = test_support::tree_snapshot(installed);
    Gate gate(launcher.home / "gate");
    {
        ScopedEnv marker("LAUNCHER_DEV", std::nullopt);
        ScopedEnv gate_env("UPDATE_GATE", gate.path().string());
        ScopedEnv limit("LAUNCHER_UPDATE_START_LIMIT_MS", times_out ? "10000" : "60000");
        ScopedEnv stop("LAUNCHER_UPDATE_STOP_AT", fate == Fate::KilledAfterInstalling ? std::optional<std::string>("installed") : std::nullopt);
        launcher.start({"--launch"});
    }

    // The new copy runs from the staging directory and waits at the gate; the old one waits for it.
    // A hanging copy's limit runs meanwhile: on a busy machine it may end the copy before its shell
    // reaches the gate, which is that row's end all the same.
    const std::string hang_ended = "The updated launcher showed no window within 10000 ms and was ended";
    std::optional<pid_t> new_copy;
    ASSERT_TRUE(test_support::eventually(
        [&] {
            new_copy = gate.arrival(std::chrono::milliseconds(0));
            return new_copy || (times_out && launcher.log().find(hang_ended) != std::string::npos);
        },
        std::chrono::seconds(60)))
        << launcher.log();
    if (new_copy) {
        EXPECT_EQ(test_support::read_all(gate.path().string() + ".arguments"), "1\n--launch\n");
    }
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
        const std::string reason = times_out ? hang_ended : "The updated launcher ended before it showed its window (status 1)";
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

// How a player may have put the launcher among their own files: each leaves something in the
// install folder that is not the launcher's, whatever the data directory or the configuration say.
enum class Placement {
    InTheDefaultDataDirectoryUsedElsewhere,
    AsTheDataDirectory,
    AsTheDataDirectoryThroughALink,
    LauncherDirectoryInsideItWithAnUnusableConfiguration,
    BesideAJavaRuntime,
    DataDirectoryBoundFromInsideIt,
    HomeNamedLikeIt,
    InsideTheDataDirectoryAlone,  // holds nothing but the program: replaced
};

std::string name_of(Placement placement) {
    switch (placement) {
        case Placement::InTheDefaultDataDirectoryUsedElsewhere: return "in the default data directory, started with XDG_DATA_HOME elsewhere";
        case Placement::AsTheDataDirectory: return "as the data directory";
        case Placement::AsTheDataDirectoryThroughALink: return "as the data directory, through a link";
        case Placement::LauncherDirectoryInsideItWithAnUnusableConfiguration:
            return "the launcher directory inside it, set by a configuration that is moved aside";
        case Placement::BesideAJavaRuntime: return "beside a Java runtime the player unpacked";
        case Placement::DataDirectoryBoundFromInsideIt: return "the data directory a bind mount of a folder inside it";
        case Placement::HomeNamedLikeIt: return "in a home directory named like it";
        case Placement::InsideTheDataDirectoryAlone: return "alone in a folder of its own inside the data directory";
    }
    return "";
}

// Offered a working update, a launcher installed among the player's files refuses it before
// anything is downloaded, on the updater's failure screen with the entry that stopped it in the
// log, and does so again at its next start; every file of the player's keeps its bytes and the
// program stays. A folder that holds the program alone is replaced, wherever it lies.
TEST(RealLauncherAmongThePlayersFiles, OnlyAFolderOfTheLaunchersOwnFilesIsReplaced) {
    if (const auto why = cannot_run_here()) GTEST_SKIP() << *why;
    for (const Placement placement :
         {Placement::InTheDefaultDataDirectoryUsedElsewhere, Placement::AsTheDataDirectory, Placement::AsTheDataDirectoryThroughALink,
          Placement::LauncherDirectoryInsideItWithAnUnusableConfiguration, Placement::BesideAJavaRuntime, Placement::DataDirectoryBoundFromInsideIt,
          Placement::HomeNamedLikeIt, Placement::InsideTheDataDirectoryAlone}) {
        SCOPED_TRACE(name_of(placement));
        LauncherProcess launcher;
        FakeUpdateService service;
        service.version(other_build_id() + "\n");
        service.archive(new_copy_archive(NewCopy::Works));
        launcher.addresses["LAUNCHER_SERVICE_BASE_URL"] = service.server.url("");
        const fs::path home = fs::canonical(launcher.home.path());
        fs::path installed = home / "opt" / "sorvel_launcher";
        std::vector<fs::path> players_files;  // each holds its own path
        std::string stopped_by;                // the entry the refusal names
        std::optional<test_support::ScopedMount> mount;
        const auto players = [&](const fs::path& file) {
            fs::create_directories(file.parent_path());
            test_support::write_all(file, file.string());
            players_files.push_back(file);
        };
        switch (placement) {
            case Placement::InTheDefaultDataDirectoryUsedElsewhere:
                installed = home / ".local/share/sorvel_launcher";
                players(installed / "config.json");
                players(installed / "instances/Survival/saves/World/level.dat");
                break;
            case Placement::AsTheDataDirectory:
            case Placement::AsTheDataDirectoryThroughALink:
                installed = launcher.data_dir;
                if (placement == Placement::AsTheDataDirectoryThroughALink) {
                    fs::create_directories(launcher.data_home);
                    fs::create_directory_symlink(launcher.data_home, home / "linked");
                    launcher.data_home = home / "linked";
                    launcher.data_dir = launcher.data_home / "sorvel_launcher";
                }
                launcher.save_offline_player("Survival");
                players(installed / "instances/Survival/saves/World/level.dat");
                break;
            case Placement::LauncherDirectoryInsideItWithAnUnusableConfiguration: {
                nlohmann::json config{{"data_dir", (installed / "games").string()}, {"lang", "German"}};
                fs::create_directories(launcher.data_dir);
                test_support::write_all(launcher.data_dir / "config.json", config.dump());
                players(installed / "games/instances/Survival/saves/World/level.dat");
                stopped_by = "\"games\"";
                break;
            }
            case Placement::BesideAJavaRuntime:
                players(installed / "jre/bin/java");
                stopped_by = "\"jre\"";
                break;
            case Placement::DataDirectoryBoundFromInsideIt: {
                players(installed / "data/instances/Survival/saves/World/level.dat");
                fs::create_directories(launcher.data_dir);
                auto bound = test_support::ScopedMount::bind(installed / "data", launcher.data_dir);
                if (const auto* reason = std::get_if<std::string>(&bound)) {
                    std::cout << "Skipping this placement: " << *reason << "\n";
                    continue;
                }
                mount.emplace(std::get<test_support::ScopedMount>(std::move(bound)));
                stopped_by = "\"data\"";
                break;
            }
            case Placement::HomeNamedLikeIt:
                installed = home / "sorvel_launcher";
                players(installed / ".ssh/id_ed25519");
                players(installed / "Documents/letter.txt");
                players(installed / ".config/app/settings.ini");
                break;
            case Placement::InsideTheDataDirectoryAlone:
                installed = launcher.data_dir / "sorvel_launcher";
                players(launcher.data_dir / "instances/Survival/saves/World/level.dat");
                break;
        }
        launcher.program = install_copy(installed);
        const bool replaced = placement == Placement::InsideTheDataDirectoryAlone;
        const auto players_files_kept = [&] {
            for (const fs::path& file : players_files) EXPECT_EQ(test_support::read_all(file), file.string());
        };

        Gate gate(launcher.home / "gate");
        {
            ScopedEnv marker("LAUNCHER_DEV", std::nullopt);
            ScopedEnv gate_env("UPDATE_GATE", gate.path().string());
            launcher.start({});
        }
        if (replaced) {
            const auto new_copy = gate.arrival();
            ASSERT_TRUE(new_copy) << launcher.log();
            const EndedWithTheTest ended(*new_copy, launcher.home.path());
            EXPECT_TRUE(gate.release());
            EXPECT_EQ(launcher.wait_for_exit().code, 0) << launcher.log();
            EXPECT_TRUE(launcher.wait_for_window(kMainWindow, 670, 450)) << launcher.log();
            (void)::kill(*new_copy, SIGINT);
            EXPECT_TRUE(test_support::eventually([&] { return launcher::utils::DataDirLock::acquire(launcher.data_dir).ok(); },
                                                 std::chrono::seconds(60)));
            EXPECT_EQ(test_support::read_all(installed / "new.txt"), "new");
            players_files_kept();
            continue;
        }
        for (int start = 1; start <= 2; ++start) {
            SCOPED_TRACE(start);
            if (start == 2) {
                ScopedEnv marker("LAUNCHER_DEV", std::nullopt);
                launcher.start({});
            }
            const std::string refused = "ERROR - Error replacing launcher:\nThe launcher's directory \"" + installed.string() + "\" holds ";
            EXPECT_TRUE(test_support::eventually(
                [&] {
                    const std::string log = launcher.log();
                    std::size_t found = 0;
                    for (std::size_t at = log.find(refused); at != std::string::npos; at = log.find(refused, at + 1)) ++found;
                    return found == static_cast<std::size_t>(start);
                },
                std::chrono::seconds(60)))
                << launcher.log();
            EXPECT_TRUE(launcher.wait_for_window(kUpdater, 300, 150)) << launcher.log();
            if (!stopped_by.empty()) {
                EXPECT_NE(launcher.log().find(refused + stopped_by), std::string::npos) << launcher.log();
            }
            EXPECT_EQ(service.server.count(FakeUpdateService::kArchivePath), 0U);
            launcher.interrupt();
            EXPECT_EQ(launcher.wait_for_exit().code, 0) << launcher.log();
        }
        EXPECT_FALSE(gate.arrival(std::chrono::milliseconds(0)));
        players_files_kept();
        EXPECT_TRUE(test_support::read_all(launcher.program) == launcher_binary());
    }
}

// Started from its own folder (a file manager, a desktop entry with Path=, "cd" and
// "./sorvel-launcher"), with the launch switch: the updated launcher, whose folder that is once the
// exchange has moved the old one away, checks the instance's Java (set relative to that folder)
// and starts the game, and the Java stays set.
TEST(RealLauncherRealJava, StartedFromItsOwnFolderTheUpdatedLauncherStartsTheGame) {
    if (const auto why = cannot_run_here()) GTEST_SKIP() << *why;
    test_support::FakeLauncherService service;
    const test_support::Published agent = service.publish("/official/authlib-injector.jar", "authentication agent");
    const nlohmann::json document = test_support::fake_game_document(service, "own-1.0", {"--username", "${auth_player_name}"});
    service.publish_manifest({service.publish_instance({document}, "Survival")});
    service.publish(FakeUpdateService::kVersionPath, other_build_id() + "\n");
    service.publish(FakeUpdateService::kArchivePath, new_copy_archive(NewCopy::Works));

    LauncherProcess launcher;
    const fs::path installed = fs::canonical(launcher.home.path()) / "apps" / "sorvel_launcher";
    launcher.program = install_copy(installed);
    launcher.working_dir = installed;
    launcher.addresses["LAUNCHER_SERVICE_BASE_URL"] = service.base_url();
    launcher.addresses["LAUNCHER_AUTHLIB_INJECTOR_URL"] = agent.url;
    launcher.addresses["LAUNCHER_AUTHLIB_INJECTOR_SHA1"] = agent.sha1;
    launcher.save_offline_player("Survival");
    const fs::path java = fs::path(SYSTEM_JAVA).lexically_relative(installed);
    {
        const ScopedEnv data_home("XDG_DATA_HOME", launcher.data_home.string());
        launcher::config::Config config = launcher::config::Config::load().value();
        config.java_paths["Survival"] = java.string();
        ASSERT_TRUE(config.save().ok());
    }
    Gate gate(launcher.home / "gate");
    {
        ScopedEnv marker("LAUNCHER_DEV", std::nullopt);
        ScopedEnv gate_env("UPDATE_GATE", gate.path().string());
        launcher.start({"--launch"});
    }
    const auto new_copy = gate.arrival();
    ASSERT_TRUE(new_copy) << launcher.log();
    const EndedWithTheTest ended(*new_copy, launcher.home.path());
    EXPECT_TRUE(gate.release());

    const fs::path instance_dir = launcher.data_dir / "instances/Survival";
    EXPECT_EQ(launcher.wait_for_exit().code, 0) << launcher.log();  // once the new copy has taken its place
    const bool played = test_support::FakeGameReport::written(instance_dir);
    // The updated launcher ends after the game.
    EXPECT_TRUE(test_support::eventually([&] { return launcher::utils::DataDirLock::acquire(launcher.data_dir).ok(); },
                                         std::chrono::seconds(60)));
    const std::string log = launcher.log();
    ASSERT_TRUE(played) << log;
    EXPECT_NE(log.find("INFO - The updated launcher has started"), std::string::npos) << log;
    EXPECT_NE(log.find("but the update just installed is build"), std::string::npos) << log;  // the game's session
    EXPECT_EQ(test_support::read_all(installed / "new.txt"), "new");
    EXPECT_EQ(test_support::FakeGameReport::read(instance_dir).properties.at("user.dir"), instance_dir.string());
    const auto saved = launcher::config::Config::load_from(launcher.data_dir / "config.json");
    ASSERT_TRUE(saved.ok());
    EXPECT_EQ(saved->java_paths.at("Survival"), (installed / java).string());
}

// Two data directories that use one installed copy ("<home>/apps/sorvel_launcher"): a launcher
// updating on one, and another started on the other, whose start-up clean-up meets the update's
// staging directory.
struct RealLauncherTwoDataDirectories : ::testing::Test {
    LauncherProcess updating;
    FakeUpdateService service;
    fs::path apps = fs::canonical(updating.home.path()) / "apps";  // as the launcher finds itself
    Gate gate{updating.home / "gate"};

    void SetUp() override {
        if (const auto why = cannot_run_here()) GTEST_SKIP() << *why;
        service.version(other_build_id() + "\n");
        service.archive(new_copy_archive(NewCopy::Works));
        updating.program = install_copy(apps / "sorvel_launcher");
        updating.addresses["LAUNCHER_SERVICE_BASE_URL"] = service.server.url("");
    }

    // Starts the update, killed after `stop_at` when one is named; the new copy's process once it
    // waits at the gate.
    std::optional<pid_t> start_update(std::optional<std::string> stop_at) {
        {
            ScopedEnv marker("LAUNCHER_DEV", std::nullopt);
            ScopedEnv gate_env("UPDATE_GATE", gate.path().string());
            ScopedEnv limit("LAUNCHER_UPDATE_START_LIMIT_MS", "60000");
            ScopedEnv stop("LAUNCHER_UPDATE_STOP_AT", std::move(stop_at));
            updating.start({});
        }
        return gate.arrival();
    }

    // Everything beside the installed copy: the staging directories.
    std::vector<fs::path> staging_dirs() const {
        std::vector<fs::path> found;
        for (const auto& entry : fs::directory_iterator(apps)) {
            if (entry.path().filename() != "sorvel_launcher") found.push_back(entry.path());
        }
        return found;
    }

    // What the clean-up of a launcher on the other data directory says of a live update's `dir`.
    static std::string left_alone(const fs::path& dir) { return "Leaving \"" + dir.string() + "\": work in progress holds it"; }

    // Runs a launcher on its own data home until `cleared` holds (or it ends), then ends it; its log.
    // Its window is no sign: a new copy's may bear the same title.
    std::string run_other(const std::function<bool(const std::string& log_text)>& cleared) {
        LauncherProcess other;
        other.program = updating.program;
        {
            ScopedEnv marker("LAUNCHER_DEV", "");
            other.start({});
        }
        EXPECT_TRUE(test_support::eventually([&] { return cleared(other.log()) || other.ended(); }, std::chrono::seconds(60)))
            << other.log();
        other.interrupt();
        EXPECT_EQ(other.wait_for_exit().code, 0) << other.log();
        return other.log();
    }

    // Ends the new copy, and with it the last hold on the updating data directory.
    void end_new_copy(pid_t new_copy) {
        (void)::kill(new_copy, SIGINT);
        EXPECT_TRUE(test_support::eventually([&] { return launcher::utils::DataDirLock::acquire(updating.data_dir).ok(); },
                                             std::chrono::seconds(60)));
    }
};

// While one launcher waits for its new copy, a launcher started on the other data directory clears
// what interrupted updates left, but not the live update's staging directory, and the update goes
// through.
TEST_F(RealLauncherTwoDataDirectories, AStartOnTheOtherLeavesALiveUpdateAlone) {
    const auto new_copy = start_update(std::nullopt);
    ASSERT_TRUE(new_copy) << updating.log();
    const std::vector<fs::path> live = staging_dirs();
    ASSERT_EQ(live.size(), 1U);
    const fs::path stale = interrupted_update(apps);

    const std::string log = run_other([&](const std::string& text) {
        return text.find(left_alone(live.front())) != std::string::npos && !fs::exists(stale);
    });
    EXPECT_FALSE(fs::exists(stale));
    EXPECT_TRUE(fs::exists(live.front() / "update" / "sorvel-launcher"));
    EXPECT_NE(log.find(left_alone(live.front())), std::string::npos) << log;

    EXPECT_TRUE(gate.release());
    EXPECT_EQ(updating.wait_for_exit().code, 0) << updating.log();
    EXPECT_NE(updating.log().find("INFO - The updated launcher has started"), std::string::npos) << updating.log();
    EXPECT_EQ(test_support::read_all(apps / "sorvel_launcher" / "new.txt"), "new");
    EXPECT_TRUE(test_support::eventually([&] { return test_support::find_window(kMainWindow).has_value(); }, std::chrono::seconds(60)))
        << updating.log();
    end_new_copy(*new_copy);
}

// An updating launcher that dies after its new copy showed its window, before the exchange, leaves
// that copy running from the staging directory: the copy holds the directory's lock from then on,
// so a start on the other data directory leaves it alone until the copy ends.
TEST_F(RealLauncherTwoDataDirectories, ANewCopyWhoseLauncherDiedKeepsItsDirectory) {
    const auto new_copy = start_update("confirmed");
    ASSERT_TRUE(new_copy) << updating.log();
    const EndedWithTheTest ended(*new_copy, updating.home.path());
    EXPECT_TRUE(gate.release());
    EXPECT_EQ(updating.wait_for_exit().signal, SIGKILL) << updating.log();
    EXPECT_TRUE(test_support::eventually([&] { return test_support::find_window(kMainWindow).has_value(); }, std::chrono::seconds(60)))
        << updating.log();
    const std::vector<fs::path> live = staging_dirs();
    ASSERT_EQ(live.size(), 1U);

    const std::string log = run_other([&](const std::string& text) { return text.find(left_alone(live.front())) != std::string::npos; });
    EXPECT_NE(log.find(left_alone(live.front())), std::string::npos) << log;
    EXPECT_TRUE(fs::exists(live.front() / "update" / "launcher-binary"));
    end_new_copy(*new_copy);
}

// A folder mounted where a leftover of an update would be (another disk, a bind mount) is the
// player's, whatever its name and even with the launcher's mark in it: the start-up clean-up leaves
// it whole, and clears the real leftover.
TEST(RealLauncherMountedLeftover, TheCleanUpLeavesAMountWhole) {
    if (const auto why = cannot_run_here()) GTEST_SKIP() << *why;
    LauncherProcess launcher;
    const fs::path apps = fs::canonical(launcher.home.path()) / "apps";  // as the launcher finds itself
    launcher.program = install_copy(apps / "sorvel_launcher");
    const fs::path on_disk = apps / ".sorvel_launcher_update-OnDisk";
    const fs::path bound = apps / ".sorvel_launcher_update-Bound";
    fs::create_directories(on_disk);
    fs::create_directories(bound);
    fs::create_directories(launcher.home / "player");
    const fs::path stale = interrupted_update(apps);
    auto disk = test_support::ScopedMount::tmpfs(on_disk);
    if (const auto* reason = std::get_if<std::string>(&disk)) GTEST_SKIP() << *reason;
    auto binding = test_support::ScopedMount::bind(launcher.home / "player", bound);
    if (const auto* reason = std::get_if<std::string>(&binding)) GTEST_SKIP() << *reason;
    test_support::write_all(on_disk / "kept.txt", "the player's");
    test_support::write_all(bound / "kept.txt", "the player's too");
    for (const fs::path& mount : {on_disk, bound}) test_support::write_all(mount / shared::files::kStagingMarkName, shared::files::kStagingMarkText);
    {
        ScopedEnv marker("LAUNCHER_DEV", "");
        launcher.start({});
    }
    EXPECT_TRUE(launcher.wait_for_window(kMainWindow, 670, 450)) << launcher.log();
    launcher.interrupt();
    EXPECT_EQ(launcher.wait_for_exit().code, 0) << launcher.log();
    EXPECT_EQ(test_support::read_all(on_disk / "kept.txt"), "the player's");
    EXPECT_EQ(test_support::read_all(launcher.home / "player" / "kept.txt"), "the player's too");
    EXPECT_FALSE(fs::exists(stale));
    for (const fs::path& mount : {on_disk, bound}) {
        EXPECT_NE(launcher.log().find("Leaving \"" + mount.string() + "\" in place: it is on another file system"), std::string::npos)
            << launcher.log();
    }
}

}  // namespace
