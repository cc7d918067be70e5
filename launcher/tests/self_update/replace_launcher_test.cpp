#include "self_update/replace_launcher.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "logs/logs.hpp"
#include "process/bound_child.hpp"
#include "process/child_process.hpp"
#include "runtime/cancelled.hpp"
#include "files/staging_dir.hpp"
#include "self_update/handover.hpp"
#include "self_update/own_files.hpp"
#include "self_update/start_confirmation.hpp"
#include "support/archive_writer.hpp"
#include "support/eventually.hpp"
#include "support/gate.hpp"
#include "support/temp_dir.hpp"
#include "support/tree_snapshot.hpp"
#include "support/unprivileged_user.hpp"
#include "utils/data_dir_lock.hpp"

namespace launcher::self_update {
namespace {

namespace fs = std::filesystem;
using test_support::ArchiveEntry;
using test_support::read_all;
using test_support::TempDir;
using test_support::UnprivilegedUser;

constexpr const char* kProbe = "update_probe";

// The new copy's executable: a script that writes down how it was started ("<count>\n<args>...")
// and then says that it works, as the launcher does after its first frame.
const std::string kStub =
    "#!/bin/sh\n"
    "{ echo \"$#\"; for a in \"$@\"; do echo \"$a\"; done; } > \"$STUB_RECORD.tmp\"\n"
    "mv \"$STUB_RECORD.tmp\" \"$STUB_RECORD\"\n"
    "printf 1 >&\"$LAUNCHER_UPDATE_READY_FD\"\n";

std::vector<ArchiveEntry> new_copy() {
    return {ArchiveEntry::directory("update/"), ArchiveEntry::file(std::string("update/") + kProbe, kStub, 0755),
            ArchiveEntry::file("update/new.txt", "new")};
}

// Every name below `dir`, sorted, links not followed.
std::vector<std::string> names(const fs::path& dir) {
    std::vector<std::string> out;
    for (const auto& entry : fs::recursive_directory_iterator(dir)) out.push_back(entry.path().lexically_relative(dir).string());
    std::sort(out.begin(), out.end());
    return out;
}

// A fake installed copy (the probe program, an old file and the list that names them as the
// launcher's own) in a directory of the given name.
struct Replacement : ::testing::Test {
    TempDir root;
    fs::path record = root / "record.txt";
    fs::path archive_file = root / "archive.tar.gz";
    test_support::ScopedEnv archive_env{"UPDATE_PROBE_ARCHIVE", archive_file.string()};
    test_support::ScopedEnv record_env{"STUB_RECORD", record.string()};

    // `also_own`: more lines of that list.
    fs::path install(const std::string& name, std::string_view also_own = "") {
        const fs::path dir = root / name;
        fs::create_directories(dir);
        fs::copy_file(UPDATE_PROBE_PATH, dir / kProbe);
        test_support::write_all(dir / "old.txt", "old");
        test_support::write_all(dir / kOwnFilesListName, std::string("f ") + kProbe + "\nf old.txt\n" + std::string(also_own));
        return dir;
    }

    // Where the probe is started from.
    fs::path started_in = "/";

    struct Run {
        int code = -1;
        std::string output;
    };
    // Runs the installed probe on the archive, as `user` when one is given (everything below the
    // test's directory becomes that user's first).
    Run run(const fs::path& dir, const std::string& archive, std::vector<std::string> arguments = {},
            const UnprivilegedUser* user = nullptr) {
        test_support::write_all(archive_file, archive);
        std::vector<std::string> argv{(dir / kProbe).string()};
        argv.insert(argv.end(), arguments.begin(), arguments.end());
        if (user != nullptr) {
            user->take(root.path());
            argv = user->command(argv);
        }
        const fs::path output = root / "probe-output.txt";
        using shared::process::Output;
        auto child =
            shared::process::spawn(argv, {.working_dir = started_in, .stdout_to = Output::file(output), .stderr_to = Output::to_stdout()});
        EXPECT_TRUE(child);
        const auto status = child->wait();
        return {status->code.value_or(-1), read_all(output)};
    }
    Run run(const fs::path& dir, const std::vector<ArchiveEntry>& entries, std::vector<std::string> arguments = {}) {
        return run(dir, test_support::write_archive(entries), std::move(arguments));
    }

    std::string recorded() {
        EXPECT_TRUE(test_support::eventually([&] { return fs::exists(record); }));
        return read_all(record);
    }

    void expect_no_work_directories() {
        for (const auto& entry : fs::directory_iterator(root.path())) {
            EXPECT_FALSE(entry.path().filename().string().starts_with(".sorvel_launcher_update")) << entry.path();
        }
    }
};

TEST_F(Replacement, InstallsTheNewCopyThatSaysItWorksAndItKeepsTheSameArguments) {
    struct Case {
        std::vector<std::string> arguments;
        std::string recorded;
    };
    for (const Case& c : {Case{{"--launch"}, "1\n--launch\n"}, Case{{}, "0\n"}}) {
        SCOPED_TRACE(c.recorded);
        const fs::path dir = install("sorvel_launcher");
        fs::remove(record);

        const Run probe = run(dir, new_copy(), c.arguments);

        EXPECT_EQ(probe.code, 0) << probe.output;
        EXPECT_EQ(recorded(), c.recorded);
        EXPECT_EQ(names(dir), (std::vector<std::string>{std::string(kOwnFilesListName), "new.txt", kProbe}));
        EXPECT_EQ(read_all(dir / kProbe), kStub);
        expect_no_work_directories();
        fs::remove_all(dir);
    }
}

// What interrupted updates left (a new copy that never took over, the previous copy an update did
// not get to remove: staging directories that bear the launcher's mark) goes at the next start; a
// folder of the player's that bears such a name stays, and a link is not followed.
TEST_F(Replacement, ClearsLeftoversOfEarlierUpdatesFirst) {
    const fs::path dir = install("sorvel_launcher");
    std::vector<fs::path> leftovers;
    for (const char* inside : {"update/stale.txt", "previous/old.txt"}) {
        auto staging = shared::files::StagingDir::create(root.path(), ".sorvel_launcher_update-").value();
        fs::create_directories((staging.path() / inside).parent_path());
        test_support::write_all(staging.path() / inside, "stale");
        leftovers.push_back(staging.path());
        staging.keep();  // as an updating launcher killed on the way
    }
    fs::create_directories(root / ".sorvel_launcher_update-AbC123/saves");
    test_support::write_all(root / ".sorvel_launcher_update-AbC123/saves/level.dat", "the player's");
    fs::create_directories(root / "elsewhere");
    test_support::write_all(root / "elsewhere/kept.txt", "kept");
    fs::create_directory_symlink(root / "elsewhere", root / ".sorvel_launcher_update-link");

    const Run probe = run(dir, new_copy(), {"--launch"});

    EXPECT_EQ(probe.code, 0) << probe.output;
    EXPECT_EQ(names(dir), (std::vector<std::string>{std::string(kOwnFilesListName), "new.txt", kProbe}));
    EXPECT_EQ(recorded(), "1\n--launch\n");
    for (const fs::path& leftover : leftovers) EXPECT_FALSE(fs::exists(leftover)) << leftover;
    EXPECT_EQ(read_all(root / ".sorvel_launcher_update-AbC123/saves/level.dat"), "the player's");
    EXPECT_TRUE(fs::is_symlink(root / ".sorvel_launcher_update-link"));
    EXPECT_EQ(read_all(root / "elsewhere/kept.txt"), "kept");
}

// The new copy starts where the updating launcher's working directory will be once it has taken the
// installed copy's place (the exchange removes the directory that is there now), and takes relative
// paths against the path of that working directory.
TEST_F(Replacement, TheNewCopyWorksWhereTheUpdatingLauncherWorked) {
    const std::string stub =
        "#!/bin/sh\n"
        "{ pwd -P; echo \"$LAUNCHER_UPDATE_WORKING_DIR\"; } > \"$STUB_RECORD.tmp\"\n"
        "mv \"$STUB_RECORD.tmp\" \"$STUB_RECORD\"\n"
        "printf 1 >&\"$LAUNCHER_UPDATE_READY_FD\"\n";
    const std::string archive = test_support::write_archive(
        {ArchiveEntry::directory("update/"), ArchiveEntry::file(std::string("update/") + kProbe, stub, 0755), ArchiveEntry::directory("update/sub/")});
    const fs::path real_root = fs::canonical(root.path());
    const fs::path installed = real_root / "sorvel_launcher";
    struct Case {
        const char* name;
        fs::path started_in;
        std::string new_copy_dir;  // below the staging directory, which goes; empty: `started_in` itself
    };
    const Case cases[] = {
        {"the installed copy", installed, "update"},
        {"a directory the new copy has too", installed / "sub", "update/sub"},
        {"a directory only the old copy has", installed / "other", "update"},
        {"outside", real_root, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        install("sorvel_launcher", "d sub\nd other\n");
        fs::create_directories(installed / "sub");
        fs::create_directories(installed / "other");
        fs::remove(record);
        started_in = c.started_in;

        const Run probe = run(installed, archive);

        EXPECT_EQ(probe.code, 0) << probe.output;
        const std::string recorded_text = recorded();
        const fs::path new_copy_dir = recorded_text.substr(0, recorded_text.find('\n'));
        EXPECT_EQ(recorded_text.substr(recorded_text.find('\n') + 1), c.started_in.string() + "\n");
        if (c.new_copy_dir.empty()) {
            EXPECT_EQ(new_copy_dir, c.started_in);
        } else {
            const fs::path staging = *new_copy_dir.lexically_relative(real_root).begin();
            EXPECT_TRUE(staging.string().starts_with(".sorvel_launcher_update-")) << new_copy_dir;
            EXPECT_EQ(new_copy_dir, real_root / staging / c.new_copy_dir);
        }
        EXPECT_TRUE(fs::is_directory(installed / "sub"));  // the new copy, now at the install path
        expect_no_work_directories();
        fs::remove_all(installed);
    }
}

// The updating launcher's working directory may be one the new copy cannot enter (its search
// permission taken away while the launcher ran in it): the new copy starts in the root instead of
// failing, and still takes relative paths against that directory's path. Root enters any
// directory, so the probe runs as another user, started in the directory as root would.
TEST_F(Replacement, TheNewCopyStartsInTheRootWhereItCannotEnterTheLaunchersWorkingDirectory) {
    if (::geteuid() != 0) GTEST_SKIP() << "only root can start the probe in a directory its user cannot enter";
    const auto found = UnprivilegedUser::find();
    if (const auto* reason = std::get_if<std::string>(&found)) GTEST_SKIP() << *reason;
    const std::string stub =
        "#!/bin/sh\n"
        "{ pwd -P; echo \"$LAUNCHER_UPDATE_WORKING_DIR\"; } > \"$STUB_RECORD.tmp\"\n"
        "mv \"$STUB_RECORD.tmp\" \"$STUB_RECORD\"\n"
        "printf 1 >&\"$LAUNCHER_UPDATE_READY_FD\"\n";
    const fs::path installed = install("sorvel_launcher");
    const fs::path locked = fs::canonical(root.path()) / "locked";
    fs::create_directories(locked);
    fs::permissions(locked, fs::perms::none);
    started_in = locked;

    const Run probe = run(installed, test_support::write_archive({ArchiveEntry::file(std::string("update/") + kProbe, stub, 0755)}), {},
                          &std::get<UnprivilegedUser>(found));

    EXPECT_EQ(probe.code, 0) << probe.output;
    EXPECT_EQ(recorded(), "/\n" + locked.string() + "\n");
    EXPECT_EQ(read_all(installed / kProbe), stub);
}

// The installed copy holds something that is not the launcher's (a world, say): nothing is staged
// or moved, and the refusal says what stopped it.
TEST_F(Replacement, RefusesACopyThatHoldsWhatIsNotTheLaunchers) {
    const fs::path dir = install("sorvel_launcher");
    fs::create_directories(dir / "saves");
    test_support::write_all(dir / "saves/level.dat", "world");
    const auto before = test_support::tree_snapshot(dir);

    const Run probe = run(dir, new_copy());

    EXPECT_EQ(probe.code, 10);
    EXPECT_NE(probe.output.find("The launcher's directory \"" + dir.string() + "\" holds \"saves\", which is not one of the launcher's files"),
              std::string::npos)
        << probe.output;
    EXPECT_EQ(test_support::tree_snapshot(dir), before);
    expect_no_work_directories();
    EXPECT_FALSE(fs::exists(record));
}

// What the player puts into the installed copy while the update waits for the new copy's window
// stops the exchange: the new copy is ended, and both the player's file and the old copy stay.
TEST_F(Replacement, TheInstalledCopyIsCheckedAgainBeforeTheExchange) {
    const fs::path dir = install("sorvel_launcher");
    test_support::ScopedEnv installed_env("INSTALLED", dir.string());
    const std::string stub =
        "#!/bin/sh\n"
        "echo world > \"$INSTALLED/level.dat\"\n"
        "printf 1 >&\"$LAUNCHER_UPDATE_READY_FD\"\n"
        "exec sleep 60\n";

    const Run probe = run(dir, test_support::write_archive({ArchiveEntry::file(std::string("update/") + kProbe, stub, 0755)}));

    EXPECT_EQ(probe.code, 10);
    EXPECT_NE(probe.output.find("holds \"level.dat\", which is not one of the launcher's files"), std::string::npos) << probe.output;
    EXPECT_EQ(read_all(dir / "level.dat"), "world\n");
    EXPECT_EQ(read_all(dir / kProbe), read_all(UPDATE_PROBE_PATH));
    expect_no_work_directories();
}

TEST_F(Replacement, RefusesACopyThatIsNotInstalledAndMovesNothing) {
    const fs::path dir = install("build");
    const Run probe = run(dir, new_copy());
    EXPECT_EQ(probe.code, 10);
    EXPECT_NE(probe.output.find("Invalid bundle directory: \"" + dir.string() + "\""), std::string::npos) << probe.output;
    EXPECT_EQ(names(root.path()), (std::vector<std::string>{"archive.tar.gz", "build", "build/" + std::string(kOwnFilesListName),
                                                            "build/old.txt", "build/update_probe", "probe-output.txt"}));
}

// Whatever is wrong with the new copy, the old one stays byte for byte where it was and still
// updates, the new copy is ended, and the failure is logged as a failed update (never as
// read-only).
TEST_F(Replacement, AnUpdateThatCannotRunLeavesTheOldCopyWorking) {
    struct Case {
        const char* name;
        std::string archive;
        std::string reason;  // in the logged failure
        const char* start_limit_ms = "30000";
    };
    const auto probe_file = [](std::string content, unsigned mode) {
        return test_support::write_archive({ArchiveEntry::file(std::string("update/") + kProbe, std::move(content), mode)});
    };
    const std::string whole = test_support::write_archive(new_copy());
    const std::vector<Case> cases = {
        {"no update directory", test_support::write_archive({ArchiveEntry::file("sorvel_launcher/update_probe", kStub, 0755)}),
         "The update holds no \"update\""},
        {"no executable in it", test_support::write_archive({ArchiveEntry::file("update/other", kStub, 0755)}), "holds no executable"},
        {"update is a file", test_support::write_archive({ArchiveEntry::file("update", kStub, 0755)}), "The update holds no \"update\""},
        {"escaping through a link",
         test_support::write_archive({ArchiveEntry::symlink("update", ".."),
                                      ArchiveEntry::file(std::string("update/sorvel_launcher/") + kProbe, kStub, 0755)}),
         "Error replacing launcher"},
        {"executable without execute permission", probe_file(kStub, 0644), "may not be executed (mode 644)"},
        {"executable is a link",
         test_support::write_archive({ArchiveEntry::file("update/new.txt", kStub, 0755),
                                      ArchiveEntry::symlink(std::string("update/") + kProbe, "new.txt")}),
         "holds no executable"},
        {"archive cut short", whole.substr(0, whole.size() / 2), "Failed to read the archive"},
        {"new copy that cannot be executed", probe_file("not a program\n", 0755), "The updated launcher did not start"},
        {"new copy that ends at once with a failure", probe_file("#!/bin/sh\nexit 127\n", 0755),
         "The updated launcher ended before it showed its window (status 127)"},
        {"new copy that ends at once with success", probe_file("#!/bin/sh\nexit 0\n", 0755),
         "The updated launcher ended before it showed its window (status 0)"},
        {"new copy that says something else", probe_file("#!/bin/sh\nprintf x >&\"$LAUNCHER_UPDATE_READY_FD\"\nexec sleep 60\n", 0755),
         "The updated launcher ended before it showed its window (signal 9)"},
        {"new copy that never says that it works", probe_file("#!/bin/sh\nexec sleep 60\n", 0755),
         "The updated launcher showed no window within 1000 ms and was ended", "1000"},
    };
    const fs::path dir = install("sorvel_launcher");
    const auto before = test_support::tree_snapshot(dir);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        test_support::ScopedEnv limit("UPDATE_PROBE_START_LIMIT_MS", c.start_limit_ms);

        const Run failed = run(dir, c.archive);

        EXPECT_EQ(failed.code, 10) << failed.output;
        EXPECT_NE(failed.output.find("ERROR - Error replacing launcher:\n"), std::string::npos) << failed.output;
        EXPECT_NE(failed.output.find(c.reason), std::string::npos) << failed.output;
        EXPECT_EQ(test_support::tree_snapshot(dir), before);
        expect_no_work_directories();
        EXPECT_FALSE(fs::exists(record));
    }
    const Run next = run(dir, new_copy(), {"--launch"});
    EXPECT_EQ(next.code, 0) << next.output;
    EXPECT_EQ(recorded(), "1\n--launch\n");
}

// Directories an archive makes read-only (root ignores their bits, so this runs as another user
// where it can): the update after such a one still clears the old copy, and nothing is left.
TEST_F(Replacement, ReadOnlyDirectoriesOfAnEarlierUpdateDoNotStopTheNext) {
    const auto found = UnprivilegedUser::find();
    if (const auto* reason = std::get_if<std::string>(&found)) GTEST_SKIP() << *reason;
    const UnprivilegedUser& user = std::get<UnprivilegedUser>(found);
    struct Case {
        const char* name;
        std::vector<ArchiveEntry> entries;
    };
    const std::vector<Case> cases = {
        {"a read-only directory inside",
         {ArchiveEntry::directory("update/"), ArchiveEntry::file(std::string("update/") + kProbe, kStub, 0755),
          ArchiveEntry::directory("update/data/", 0555), ArchiveEntry::file("update/data/pack.txt", "data", 0444)}},
        {"the new copy's own directory read-only",
         {ArchiveEntry::directory("update/", 0555), ArchiveEntry::file(std::string("update/") + kProbe, kStub, 0755),
          ArchiveEntry::directory("update/data/", 0555), ArchiveEntry::file("update/data/pack.txt", "data", 0444)}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path dir = install("sorvel_launcher");
        for (int update = 1; update <= 2; ++update) {
            SCOPED_TRACE(update);
            if (update == 2) {  // the probe again in place of the stub, so that it can update once more
                const fs::perms bits = fs::status(dir).permissions();
                fs::permissions(dir, fs::perms::owner_write, fs::perm_options::add);
                fs::copy_file(UPDATE_PROBE_PATH, dir / kProbe, fs::copy_options::overwrite_existing);
                fs::permissions(dir, bits);
            }
            fs::remove(record);

            const Run probe = run(dir, test_support::write_archive(c.entries), {"--launch"}, &user);

            EXPECT_EQ(probe.code, 0) << probe.output;
            EXPECT_EQ(recorded(), "1\n--launch\n");
            EXPECT_EQ(read_all(dir / "data/pack.txt"), "data");
            expect_no_work_directories();
        }
        fs::permissions(dir, fs::perms::owner_all, fs::perm_options::add);
        fs::permissions(dir / "data", fs::perms::owner_all, fs::perm_options::add);
        fs::remove_all(dir);
    }
}

TEST_F(Replacement, EntriesLeavingTheStagingDirectoryAreSkipped) {
    const fs::path dir = install("sorvel_launcher");
    std::vector<ArchiveEntry> entries = new_copy();
    entries.push_back(ArchiveEntry::file("../escaped", "x"));
    entries.push_back(ArchiveEntry::file("update/../../escaped-too", "x"));
    const Run probe = run(dir, entries);
    EXPECT_EQ(probe.code, 0) << probe.output;
    EXPECT_EQ(recorded(), "0\n");
    EXPECT_FALSE(fs::exists(root / "escaped"));
    EXPECT_FALSE(fs::exists(root / "escaped-too"));
}

// The new copy holds the data directory's lock from its start, through the descriptor it was
// handed: a launcher started meanwhile finds it held.
TEST_F(Replacement, TheNewCopyIsHandedTheLockOfTheDataDirectory) {
    const fs::path dir = install("sorvel_launcher");
    const fs::path data_dir = root / "data";
    fs::create_directories(data_dir);
    test_support::Gate gate(root / "gate");
    test_support::ScopedEnv data_env("UPDATE_PROBE_DATA_DIR", data_dir.string());
    test_support::ScopedEnv gate_env("GATE", gate.path().string());
    const std::string stub = "#!/bin/sh\n" + test_support::Gate::shell_function() +
                             "readlink \"/proc/$$/fd/$LAUNCHER_UPDATE_LOCK_FD\" > \"$STUB_RECORD.tmp\"\n"
                             "mv \"$STUB_RECORD.tmp\" \"$STUB_RECORD\"\n"
                             "passes \"$GATE\"\n"
                             "printf 1 >&\"$LAUNCHER_UPDATE_READY_FD\"\n";
    test_support::write_all(archive_file, test_support::write_archive({ArchiveEntry::file(std::string("update/") + kProbe, stub, 0755)}));
    using shared::process::Output;
    auto probe = shared::process::spawn({(dir / kProbe).string()}, {.stdout_to = Output::file(root / "probe-output.txt"),
                                                                   .stderr_to = Output::to_stdout()});
    ASSERT_TRUE(probe);

    ASSERT_TRUE(gate.arrival());
    EXPECT_EQ(recorded(), (data_dir / utils::kDataDirLockName).string() + "\n");
    const auto meanwhile = utils::DataDirLock::acquire(data_dir);
    EXPECT_TRUE(!meanwhile && meanwhile.error().is(utils::DataDirLockError::Held));
    EXPECT_TRUE(gate.release());

    EXPECT_EQ(probe->wait()->code, 0) << read_all(root / "probe-output.txt");
    EXPECT_EQ(read_all(dir / kProbe), stub);
}

// The updating launcher's wait: a failure of the wait itself, or a cancellation, ends the new copy
// before anything else happens, as its silence does; only its word leaves it running.
TEST(AwaitConfirmation, OnlyAConfirmedCopyIsLeftRunning) {
    struct Case {
        const char* name;
        bool unreadable;  // the pipe's reading end is swapped for a directory, so reading fails
        bool cancelled;
        std::chrono::milliseconds limit;
    };
    const Case cases[] = {
        {"the wait fails", true, false, std::chrono::seconds(60)},
        {"cancelled", false, true, std::chrono::seconds(60)},
        {"silent until the limit", false, false, std::chrono::milliseconds(200)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        auto channel = ConfirmationChannel::open();
        ASSERT_TRUE(channel);
        auto new_copy = shared::process::spawn_bound({"/bin/sleep", "600"}, {.descriptors = {channel->write_end.get()}});
        ASSERT_TRUE(new_copy);
        if (c.unreadable) channel->read_end = shared::files::FileDescriptor(::open(dir.path().c_str(), O_RDONLY | O_DIRECTORY));
        std::stop_source stop;
        if (c.cancelled) stop.request_stop();

        const auto verdict = await_confirmation(*new_copy, *channel, c.limit, stop.get_token());

        if (c.cancelled) {
            ASSERT_FALSE(verdict);
            EXPECT_TRUE(verdict.error().is(shared::runtime::RuntimeError::Cancelled));
        } else if (c.unreadable) {
            ASSERT_FALSE(verdict);
            EXPECT_EQ(verdict.error().system_code(), std::error_code(EISDIR, std::generic_category())) << verdict.error().full_description();
        } else {
            ASSERT_TRUE(verdict);
            EXPECT_EQ(verdict->outcome, StartOutcome::TimedOut);
        }
        const auto ended = new_copy->try_wait();  // reaped already: its status is kept
        ASSERT_TRUE(ended && *ended);
        EXPECT_EQ((*ended)->signal, SIGKILL);
    }
}

// A copy that cannot let go of the launcher that started it (here: its word comes from a thread
// other than its main one) would die with that launcher once installed: it says nothing, which the
// updating launcher takes for a failed start, and logs why.
TEST(StartConfirmation, AWordFromAnotherThreadIsNeverSent) {
    auto channel = ConfirmationChannel::open();
    ASSERT_TRUE(channel);
    StartConfirmation confirmation(shared::files::FileDescriptor(::dup(channel->write_end.get())));
    channel->write_end.close();
    shared::logs::LogCapture capture;
    std::thread([&] { confirmation.confirm(); }).join();
    char word = 0;
    EXPECT_EQ(::read(channel->read_end.get(), &word, 1), 0);  // the end of the pipe
    const std::vector<std::string> errors = capture.messages(shared::logs::Level::Error);
    ASSERT_EQ(errors.size(), 1U);
    EXPECT_TRUE(errors[0].starts_with("This launcher stays bound to the launcher that started it")) << errors[0];
}

// The new copy's side: the descriptors and the working directory leave the environment; the word
// is one byte on the pipe, only a pipe is written to, only a file is taken as the lock, and only an
// absolute path as the working directory.
TEST(Handover, TakesWhatTheUpdatingLauncherHandedOver) {
    auto channel = ConfirmationChannel::open();
    ASSERT_TRUE(channel);
    TempDir dir;
    const int lock_file = ::open((dir / "launcher.lock").c_str(), O_RDWR | O_CREAT, 0600);
    const int staging_lock_file = ::open((dir / "update.lock").c_str(), O_RDWR | O_CREAT, 0600);
    {
        // As the new copy has them: its own descriptors, the pipe's writing end the only one left.
        test_support::ScopedEnv confirmation(kConfirmationVariable, std::to_string(::dup(channel->write_end.get())));
        test_support::ScopedEnv lock(kLockVariable, std::to_string(lock_file));
        test_support::ScopedEnv staging_lock(kStagingLockVariable, std::to_string(staging_lock_file));
        test_support::ScopedEnv working_dir(kWorkingDirVariable, "/home/player/apps/sorvel_launcher");
        channel->write_end.close();
        std::optional<Handover> handover = take_handover();
        ASSERT_TRUE(handover);
        EXPECT_EQ(std::getenv(kConfirmationVariable), nullptr);
        EXPECT_EQ(std::getenv(kLockVariable), nullptr);
        EXPECT_EQ(std::getenv(kStagingLockVariable), nullptr);
        EXPECT_EQ(std::getenv(kWorkingDirVariable), nullptr);
        EXPECT_EQ(handover->working_dir, fs::path("/home/player/apps/sorvel_launcher"));
        EXPECT_EQ(handover->lock.get(), lock_file);
        EXPECT_EQ(handover->staging_lock.get(), staging_lock_file);
        for (const int fd : {lock_file, staging_lock_file}) {
            EXPECT_NE(::fcntl(fd, F_GETFD) & FD_CLOEXEC, 0);  // no program this copy starts gets it
        }
        handover->confirmation.confirm();
        handover->confirmation.confirm();
    }
    std::string received(2, '\0');
    EXPECT_EQ(::read(channel->read_end.get(), received.data(), received.size()), 1);  // then the end of the pipe
    EXPECT_EQ(received[0], '1');

    const int file = ::open((dir / "not-a-pipe").c_str(), O_WRONLY | O_CREAT, 0600);
    for (const std::string& value : {std::to_string(file), std::string("1"), std::string("x")}) {
        SCOPED_TRACE(value);
        test_support::ScopedEnv confirmation(kConfirmationVariable, value);
        test_support::ScopedEnv lock(kLockVariable, value == "1" ? "1" : "x");
        test_support::ScopedEnv working_dir(kWorkingDirVariable, "apps/sorvel_launcher");
        std::optional<Handover> handover = take_handover();
        ASSERT_TRUE(handover);  // started by an update all the same
        EXPECT_FALSE(handover->lock.valid());
        EXPECT_FALSE(handover->working_dir);
        EXPECT_EQ(std::getenv(kWorkingDirVariable), nullptr);
        handover->confirmation.confirm();
    }
    ::close(file);
    EXPECT_EQ(read_all(dir / "not-a-pipe"), "");
    // A lock named without an update is not taken over.
    test_support::ScopedEnv lock(kLockVariable, "4");
    EXPECT_FALSE(take_handover());
    EXPECT_EQ(std::getenv(kLockVariable), nullptr);
}

}  // namespace
}  // namespace launcher::self_update
