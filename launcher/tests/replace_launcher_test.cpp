/*
 * Runs the launcher's self-update from the outside and checks what it leaves on disk. The fixture
 * installs a probe program in a temporary directory, hands it an archive and waits for it to exit;
 * the tests then look at the exit code, the combined output, the directory tree and the record
 * that the new copy's stub writes when it starts. The last two tests call the code directly
 * instead: one rebuilds the states a crash can leave and runs the recovery, the other passes the
 * confirmation byte through a pipe.
 */
#include "launcher/replace_launcher.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "launcher/start_confirmation.hpp"
#include "launcher/swap_record.hpp"
#include "platform/platform.hpp"
#include "process/child_process.hpp"
#include "support/archive_writer.hpp"
#include "support/eventually.hpp"
#include "support/temp_dir.hpp"
#include "support/tree_snapshot.hpp"
#include "support/unprivileged_user.hpp"

namespace launcher::launcher {
namespace {

namespace fs = std::filesystem;
using test_support::ArchiveEntry;
using test_support::read_all;
using test_support::TempDir;
using test_support::UnprivilegedUser;

// The installed executable and the one in the archive's update/ directory must share this name; an
// archive without it is refused with "holds no executable".
constexpr const char* kProbe = "update_probe";

// The new copy's executable: a script that writes down how it was started ("<count>\n<args>...")
// and then says that it works, as the launcher does after its first frame.
const std::string kStub =
    "#!/bin/sh\n"
    "{ echo \"$#\"; for a in \"$@\"; do echo \"$a\"; done; } > \"$STUB_RECORD.tmp\"\n"
    "mv \"$STUB_RECORD.tmp\" \"$STUB_RECORD\"\n"
    "printf 1 >&\"$LAUNCHER_UPDATE_READY_FD\"\n";

// The smallest archive that updates successfully. It has new.txt and no old.txt, so a listing
// after the update shows whether the whole directory was exchanged or files were merely copied
// over the old ones.
std::vector<ArchiveEntry> new_copy() {
    return {ArchiveEntry::directory("update/"), ArchiveEntry::file(std::string("update/") + kProbe, kStub, 0755),
            ArchiveEntry::file("update/new.txt", "new")};
}

// Every name below `dir`, sorted, links not followed.
std::vector<std::string> names(const fs::path& dir) {
    std::vector<std::string> out;
    for (const auto& entry : fs::recursive_directory_iterator(dir)) out.push_back(entry.path().lexically_relative(dir).string());
    // Directory iteration has no specified order, so only the sorted list can be compared with a
    // fixed one.
    std::sort(out.begin(), out.end());
    return out;
}

// A fake installed copy (the probe program and an old file) in a directory of the given name.
struct Replacement : ::testing::Test {
    // Must stay the first member: the paths below are built from it and the environment entries
    // from those paths, in order of declaration.
    TempDir root;
    fs::path record = root / "record.txt";
    fs::path archive_file = root / "archive.tar.gz";
    test_support::ScopedEnv archive_env{"UPDATE_PROBE_ARCHIVE", archive_file.string()};
    // The stub finds its output path through this variable, so the value has to pass from the test
    // through the probe to the restarted copy.
    test_support::ScopedEnv record_env{"STUB_RECORD", record.string()};

    // The name matters: a copy in "sorvel_launcher" can be updated, one in "build" is refused. The
    // copy does not overwrite, so installing again under the same name throws unless the earlier
    // directory was removed first.
    fs::path install(const std::string& name) {
        const fs::path dir = root / name;
        fs::create_directories(dir);
        fs::copy_file(UPDATE_PROBE_PATH, dir / kProbe);
        test_support::write_all(dir / "old.txt", "old");
        return dir;
    }

    // The code stays -1 when the probe ended without an exit status of its own, which no test
    // expects. The output holds both streams and is printed when a check fails.
    struct Run {
        int code = -1;
        std::string output;
    };
    // Runs the installed probe on the archive, as `user` when one is given (everything below the
    // test's directory becomes that user's first).
    Run run(const fs::path& dir, const std::string& archive, std::vector<std::string> arguments = {},
            const UnprivilegedUser* user = nullptr) {
        // Written before the change of owner below, so that the archive is handed to the other
        // user along with everything else.
        test_support::write_all(archive_file, archive);
        std::vector<std::string> argv{(dir / kProbe).string()};
        argv.insert(argv.end(), arguments.begin(), arguments.end());
        if (user != nullptr) {
            user->take(root.path());
            argv = user->command(argv);
        }
        const fs::path output = root / "probe-output.txt";
        using shared::process::Output;
        // Both streams go to one file inside the test's directory, which is why the refusal test
        // finds probe-output.txt in its listing.
        auto child = shared::process::spawn(argv, {.stdout_to = Output::file(output), .stderr_to = Output::to_stdout()});
        EXPECT_TRUE(child);
        const auto status = child->wait();
        return {status->code.value_or(-1), read_all(output)};
    }
    // Packs the entries first. It takes no user, so a test that needs one writes the archive
    // itself and calls the overload above.
    Run run(const fs::path& dir, const std::vector<ArchiveEntry>& entries, std::vector<std::string> arguments = {}) {
        return run(dir, test_support::write_archive(entries), std::move(arguments));
    }

    // The stub runs on its own and may write its record after the probe has exited, hence the
    // wait. It writes a .tmp file and renames it, so once the record exists its content is
    // complete.
    std::string recorded() {
        EXPECT_TRUE(test_support::eventually([&] { return fs::exists(record); }));
        return read_all(record);
    }

    void expect_no_work_directories() {
        // Staging directories are created beside the installed copy, so looking at the direct
        // children of the root is enough.
        for (const auto& entry : fs::directory_iterator(root.path())) {
            EXPECT_FALSE(entry.path().filename().string().starts_with(".sorvel_launcher_update")) << entry.path();
        }
    }
};

TEST_F(Replacement, SwapsTheInstalledCopyAndRestartsWithTheSameArguments) {
    struct Case {
        std::vector<std::string> arguments;
        std::string recorded;
    };
    // The record starts with the argument count: one argument gives "1" and then its text, none
    // gives "0" alone. The second case would fail if the restart added an argument of its own.
    for (const Case& c : {Case{{"--launch"}, "1\n--launch\n"}, Case{{}, "0\n"}}) {
        SCOPED_TRACE(c.recorded);
        const fs::path dir = install("sorvel_launcher");
        // Without this, recorded() could return the file of the previous case before the new stub
        // has written its own.
        fs::remove(record);

        const Run probe = run(dir, new_copy(), c.arguments);

        EXPECT_EQ(probe.code, 0) << probe.output;
        EXPECT_EQ(recorded(), c.recorded);
        // Comparing the full list also proves that old.txt is gone.
        EXPECT_EQ(names(dir), (std::vector<std::string>{"new.txt", kProbe}));
        EXPECT_EQ(read_all(dir / kProbe), kStub);
        expect_no_work_directories();
        // Clears the way for the next install, which does not overwrite.
        fs::remove_all(dir);
    }
}

// Staging directories of updates that were interrupted before the swap, or after the new copy
// was accepted, are only leftovers.
TEST_F(Replacement, ClearsLeftoversOfAnEarlierRunFirst) {
    const fs::path dir = install("sorvel_launcher");
    // One leftover holds a partly unpacked tree, the other only a swap file with meaningless
    // content. Neither may stop the new update, and both must be gone after it.
    for (const char* leftover : {".sorvel_launcher_update-AbC123/update/stale.txt", ".sorvel_launcher_update-XyZ789/swap"}) {
        fs::create_directories((root / leftover).parent_path());
        test_support::write_all(root / leftover, "stale");
    }
    const Run probe = run(dir, new_copy(), {"--launch"});
    EXPECT_EQ(probe.code, 0) << probe.output;
    EXPECT_EQ(names(dir), (std::vector<std::string>{"new.txt", kProbe}));
    expect_no_work_directories();
    EXPECT_EQ(recorded(), "1\n--launch\n");
}

// The refusal has to come before anything is created or moved. The archive and the output file in
// the listing come from the fixture; the rest is the installed copy as it was, with no staging
// directory beside it.
TEST_F(Replacement, RefusesACopyThatIsNotInstalledAndMovesNothing) {
    const fs::path dir = install("build");
    const Run probe = run(dir, new_copy());
    EXPECT_EQ(probe.code, 10);
    EXPECT_NE(probe.output.find("Invalid bundle directory: \"" + dir.string() + "\""), std::string::npos) << probe.output;
    EXPECT_EQ(names(root.path()), (std::vector<std::string>{"archive.tar.gz", "build", "build/old.txt", "build/update_probe",
                                                            "probe-output.txt"}));
}

// Whatever is wrong with the new copy, the old one ends up byte for byte where it was and still
// updates, and the failure is logged as a failed update (never as read-only).
TEST_F(Replacement, AnUpdateThatCannotRunLeavesTheOldCopyWorking) {
    struct Case {
        const char* name;
        std::string archive;
        std::string reason;  // in the logged failure
        // In milliseconds. The long default keeps a slow machine from hitting the limit in the
        // other cases; the last case sets 1000, so its sleep of 60 seconds is cut off after one.
        const char* start_limit_ms = "30000";
    };
    // Packs the executable alone, without an entry for its directory, so unpacking has to create
    // update/ by itself.
    const auto probe_file = [](std::string content, unsigned mode) {
        return test_support::write_archive({ArchiveEntry::file(std::string("update/") + kProbe, std::move(content), mode)});
    };
    const std::string whole = test_support::write_archive(new_copy());
    // The cases up to the cut archive fail before any new copy runs; the later ones fail while it
    // starts or while its confirmation is awaited. Exit status 0 is a failure too, because only
    // the confirmation byte counts. A wrong byte gets the copy killed, which shows as signal 9
    // although the script would sleep on.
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
    // Installed once for all cases, so damage done by one of them would also show in those that
    // follow.
    const fs::path dir = install("sorvel_launcher");
    const auto before = test_support::tree_snapshot(dir);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        test_support::ScopedEnv limit("LAUNCHER_UPDATE_START_LIMIT_MS", c.start_limit_ms);

        const Run failed = run(dir, c.archive);

        EXPECT_EQ(failed.code, 10) << failed.output;
        EXPECT_NE(failed.output.find("ERROR - Error replacing launcher:\n"), std::string::npos) << failed.output;
        EXPECT_NE(failed.output.find(c.reason), std::string::npos) << failed.output;
        EXPECT_EQ(test_support::tree_snapshot(dir), before);
        expect_no_work_directories();
        // None of these archives gets as far as running the recording stub, so a record would mean
        // that a broken update was started.
        EXPECT_FALSE(fs::exists(record));
    }
    // The same copy, after all the failed attempts, still has to update with a good archive.
    const Run next = run(dir, new_copy(), {"--launch"});
    EXPECT_EQ(next.code, 0) << next.output;
    EXPECT_EQ(recorded(), "1\n--launch\n");
}

// Directories an archive makes read-only (root ignores their bits, so this runs as another user
// where it can): the update after such a one still clears the old copy, and nothing is left.
TEST_F(Replacement, ReadOnlyDirectoriesOfAnEarlierUpdateDoNotStopTheNext) {
    // Gives either a user to run as or the reason why there is none, which becomes the skip
    // message.
    const auto found = UnprivilegedUser::find();
    if (const auto* reason = std::get_if<std::string>(&found)) GTEST_SKIP() << *reason;
    const UnprivilegedUser& user = std::get<UnprivilegedUser>(found);
    struct Case {
        const char* name;
        std::vector<ArchiveEntry> entries;
    };
    // Mode 0555 forbids adding or removing entries in a directory, so deleting such a tree fails
    // for an ordinary user until write permission is restored.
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
        // The first round installs the read-only tree, the second has to clear it away as the old
        // copy.
        for (int update = 1; update <= 2; ++update) {
            SCOPED_TRACE(update);
            if (update == 2) {  // the probe again in place of the stub, so that it can update once more
                // The directory's bits are saved and put back after the copy, so the second update
                // meets them just as the first one left them.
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
        // The cleanup needs write permission on both directories before it can remove what they
        // hold.
        fs::permissions(dir, fs::perms::owner_all, fs::perm_options::add);
        fs::permissions(dir / "data", fs::perms::owner_all, fs::perm_options::add);
        fs::remove_all(dir);
    }
}

// Such entries are passed over and do not fail the update. The staging directory lies directly in
// the root, so one step up from it leads there; the second path climbs out of update/ first and
// ends in the same place.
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

// The start after a crash: a swapped copy that never showed that it works makes way for the
// previous one; records that do not match what is installed change nothing but go.
TEST(RecoverInterruptedUpdate, PutsThePreviousCopyBackOnlyWhenTheRecordMatches) {
    // Each case is a moment at which the update may have stopped, given by whether the record was
    // written and whether the directories were exchanged. Only both together call for putting the
    // old copy back.
    struct Case {
        const char* name;
        bool swapped;         // the exchange happened before the crash
        bool record;          // the record was written
        Recovery expected;
    };
    for (const Case& c : {Case{"swapped, unconfirmed", true, true, Recovery::PutBack},
                          Case{"crash before the exchange", false, true, Recovery::Nothing},
                          Case{"crash before the record", false, false, Recovery::Nothing},
                          Case{"confirmed: record removed", true, false, Recovery::Nothing}}) {
        SCOPED_TRACE(c.name);
        TempDir root;
        // The work directory is the parent of the installed copy, and the staging directory below
        // is found in it by its prefix.
        const shared::platform::UpdateLayout layout{.installed = root / "sorvel_launcher",
                                                    .work_dir = root.path(),
                                                    .staging_prefix = ".sorvel_launcher_update-",
                                                    .replacement_name = "update"};
        const fs::path staging = root / ".sorvel_launcher_update-q1w2e3";
        fs::create_directories(layout.installed);
        fs::create_directories(staging / "update");
        // The content of this file tells the two copies apart once they have changed places.
        test_support::write_all(layout.installed / "which", "old");
        test_support::write_all(staging / "update/which", "new");
        if (c.record) {
            // Written before the exchange, so a record alone does not prove that the exchange took
            // place: the second case has one and must still end in Nothing.
            ASSERT_TRUE(write_swap_record(staging, layout.installed, staging / "update"));
        }
        if (c.swapped) {
            ASSERT_TRUE(swap_dirs(layout.installed, staging / "update"));
        }
        // Read after the exchange, so it is "new" in the confirmed case and "old" in the two that
        // crashed before swapping. Where nothing is to be recovered, the content must stay as it
        // is here.
        const std::string installed_before = read_all(layout.installed / "which");

        const auto recovered = recover_interrupted_update(layout);

        ASSERT_TRUE(recovered) << recovered.error().full_description();
        EXPECT_EQ(*recovered, c.expected);
        EXPECT_EQ(read_all(layout.installed / "which"), c.expected == Recovery::PutBack ? "old" : installed_before);
        // The staging directory goes in every case, also after a recovery, when it held the
        // rejected new copy.
        EXPECT_FALSE(fs::exists(staging));
    }
}

// The new copy's side: the channel leaves the environment, and only a pipe is written to.
TEST(StartConfirmation, WritesOneByteOnThePipeTheEnvironmentNames) {
    auto channel = ConfirmationChannel::open();
    ASSERT_TRUE(channel);
    {
        // As the new copy has it: its own descriptor of the writing end, the only one left.
        test_support::ScopedEnv named(kStartConfirmationVariable, std::to_string(::dup(channel->write_end.get())));
        // While a writing end stays open, reading an empty pipe waits. Closing this one lets a
        // missing byte fail the test instead of hanging it.
        channel->write_end.close();
        auto confirmation = StartConfirmation::from_environment();
        ASSERT_TRUE(confirmation);
        // Taken out of the environment, so programs the new copy starts later do not inherit the
        // channel.
        EXPECT_EQ(std::getenv(kStartConfirmationVariable), nullptr);
        confirmation->confirm();
        // The second call must write nothing.
        confirmation->confirm();
    }
    // Room for two bytes, so that a repeated confirmation would be read as 2 instead of 1.
    std::string received(2, '\0');
    EXPECT_EQ(::read(channel->read_end.get(), received.data(), received.size()), 1);  // then the end of the pipe
    EXPECT_EQ(received[0], '1');

    TempDir dir;
    const int file = ::open((dir / "not-a-pipe").c_str(), O_WRONLY | O_CREAT, 0600);
    // An open descriptor of a regular file, the number of standard output, and a value that is no
    // number.
    for (const std::string& value : {std::to_string(file), std::string("1"), std::string("x")}) {
        SCOPED_TRACE(value);
        test_support::ScopedEnv named(kStartConfirmationVariable, value);
        auto confirmation = StartConfirmation::from_environment();
        ASSERT_TRUE(confirmation);  // started by an update all the same
        confirmation->confirm();
    }
    ::close(file);
    EXPECT_EQ(read_all(dir / "not-a-pipe"), "");
    // Without the variable there is no confirmation at all, which tells an ordinary start from one
    // made by an update.
    EXPECT_FALSE(StartConfirmation::from_environment());
}

}  // namespace
}  // namespace launcher::launcher
