// Logging and the interrupt handler, observed from outside: the tests start log_probe as a child
// process and read its log file and its standard error.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>

#include "process/child_process.hpp"
#include "process/wait_with_output.hpp"
#include "support/eventually.hpp"
#include "support/temp_dir.hpp"

namespace {

namespace fs = std::filesystem;
using shared::process::Output;
using test_support::read_all;
using test_support::ScopedEnv;
using test_support::TempDir;

// These are the probe's records at the default level. Its two debug records are absent, and a
// record of several lines carries its level on the first line only.
constexpr std::string_view kDefaultRecords =
    "INFO - Game started\n"
    "ERROR - Error launching Minecraft:\nfirst line of the error\nsecond line\n";

// stderr_text also contains whatever the probe printed to standard output, since both streams go
// to one file.
struct ProbeRun {
    shared::process::ExitStatus status;
    std::string log;
    std::string stderr_text;
};

// Runs the probe to its end and only then reads the files, so the texts are complete. The log's
// name within dir is fixed, which lets a test prepare something at that path or run the probe
// twice on it.
ProbeRun run_probe(const TempDir& dir, std::vector<std::string> extra_args = {}) {
    std::vector<std::string> argv{LOG_PROBE_PATH, (dir / "launcher.log").string()};
    argv.insert(argv.end(), extra_args.begin(), extra_args.end());
    auto child = shared::process::spawn(argv, {.stdout_to = Output::file(dir / "stderr.txt"), .stderr_to = Output::to_stdout()});
    EXPECT_TRUE(child.ok());
    // A probe that hangs (at a FIFO, say) is a failure, not a hung suite.
    const auto outcome = shared::process::wait_with_output(*child, {.time_limit = std::chrono::seconds(60)}, {});
    EXPECT_TRUE(outcome.ok() && !outcome->timed_out()) << "the probe did not end";
    // If the wait failed or ran out of time, a default status takes its place, so the files are
    // still read and can help to explain the failure.
    const shared::process::ExitStatus status = outcome.ok() && outcome->status ? *outcome->status : shared::process::ExitStatus{};
    return {status, read_all(dir / "launcher.log"), read_all(dir / "stderr.txt")};
}

TEST(Logging, DefaultLevelIsInfoAndBothOutputsGetTheSameLines) {
    TempDir dir;
    // The child inherits the environment, so a LAUNCHER_LOG set on the developer's machine would
    // otherwise change the level.
    ScopedEnv filter("LAUNCHER_LOG", std::nullopt);
    const auto run = run_probe(dir);
    EXPECT_TRUE(run.status.success());
    EXPECT_EQ(run.log, kDefaultRecords);
    EXPECT_EQ(run.stderr_text, kDefaultRecords);
}

TEST(Logging, FilterDirectivesChangeLevelsPerTarget) {
    struct Case {
        std::string_view filter;
        std::string_view log;
    };
    // A bare level applies to all targets. A directive with a target changes that one alone: the
    // download record appears, the other debug record stays hidden, and info records are still
    // written. With "error" even "Game started" disappears.
    const Case cases[] = {
        {"debug",
         "INFO - Game started\nDEBUG - New concurrency: 5\nDEBUG - Hidden unless enabled\n"
         "ERROR - Error launching Minecraft:\nfirst line of the error\nsecond line\n"},
        {"shared::adaptive_download=debug",
         "INFO - Game started\nDEBUG - New concurrency: 5\n"
         "ERROR - Error launching Minecraft:\nfirst line of the error\nsecond line\n"},
        {"error", "ERROR - Error launching Minecraft:\nfirst line of the error\nsecond line\n"},
    };
    for (const auto& c : cases) {
        TempDir dir;
        ScopedEnv filter("LAUNCHER_LOG", std::string(c.filter));
        const auto run = run_probe(dir);
        EXPECT_EQ(run.log, c.log) << c.filter;
        EXPECT_EQ(run.stderr_text, c.log) << c.filter;
    }
}

// The log is read after the second run and has to hold the records of both, so opening an existing
// regular file must not truncate it.
TEST(Logging, RunsAppendToTheSameFile) {
    TempDir dir;
    ScopedEnv filter("LAUNCHER_LOG", std::nullopt);
    run_probe(dir);
    const auto second = run_probe(dir);
    EXPECT_EQ(second.log, std::string(kDefaultRecords) + std::string(kDefaultRecords));
}

// A link, a second name of another file or a FIFO at the log's name: the log is made anew, and
// nothing reaches the other file, nor waits for a reader. A device there (/dev/null, say) is
// written as it is and never removed.
TEST(Logging, TheLogIsAFileOfItsOwnWhateverStoodAtItsName) {
    struct Case {
        const char* name;
        bool (*put)(const fs::path& log, const fs::path& other);  // false: cannot be made here
    };
    const Case cases[] = {
        {"symbolic link", [](const fs::path& log, const fs::path& other) {
             fs::create_symlink(other, log);
             return true;
         }},
        {"hard link", [](const fs::path& log, const fs::path& other) {
             // Both names now refer to the same inode, so writing to the log in place would change
             // outside.txt as well.
             fs::create_hard_link(other, log);
             return true;
         }},
        {"FIFO", [](const fs::path& log, const fs::path&) { return ::mkfifo(log.c_str(), 0600) == 0; }},
        {"device", [](const fs::path& log, const fs::path&) { return ::mknod(log.c_str(), S_IFCHR | 0666, makedev(1, 3)) == 0; }},
    };
    ScopedEnv filter("LAUNCHER_LOG", std::nullopt);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        const fs::path log = dir / "launcher.log";
        const fs::path outside = dir / "outside.txt";
        test_support::write_all(outside, "the player's own\n");
        if (!c.put(log, outside)) {
            // The assertion tolerates a failed setup for the device alone; for any other case it
            // ends the test instead of skipping it.
            ASSERT_STREQ(c.name, "device");  // only making a device needs privileges this run may lack
            continue;
        }
        // Opening a FIFO for writing normally blocks until a reader appears. A probe stuck there
        // would run into the time limit of run_probe.
        const auto run = run_probe(dir);
        EXPECT_TRUE(run.status.success());
        EXPECT_EQ(read_all(outside), "the player's own\n");
        if (std::string(c.name) == "device") {
            EXPECT_TRUE(fs::is_character_file(fs::symlink_status(log)));
            // What is written to this device cannot be read back, so the checks on the log's
            // content do not apply to it.
            continue;
        }
        // symlink_status does not follow links, so a symbolic link left in place would fail here
        // even if its target were a regular file.
        EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(log)));
        // A count of one shows that the log no longer shares its inode with the other file.
        EXPECT_EQ(fs::hard_link_count(log), 1U);
        EXPECT_EQ(run.log, kDefaultRecords);
    }
}

// The probe is spawned directly rather than through run_probe, because the signal has to be sent
// while it is still running.
TEST(InterruptHandler, SigintEndsTheProcessWithStatusZeroAfterOneRecord) {
    TempDir dir;
    ScopedEnv filter("LAUNCHER_LOG", std::nullopt);
    auto child = shared::process::spawn({LOG_PROBE_PATH, (dir / "launcher.log").string(), "wait"},
                                        {.stdout_to = Output::file(dir / "out.txt"), .stderr_to = Output::to_stdout()});
    ASSERT_TRUE(child.ok());
    // The probe prints "ready" after it has installed the handler and written its records. Sending
    // SIGINT earlier could end it before the handler exists, or with records missing.
    ASSERT_TRUE(test_support::eventually([&] { return read_all(dir / "out.txt").find("ready") != std::string::npos; }));
    ASSERT_TRUE(child->kill(SIGINT).ok());
    const auto status = child->wait();
    ASSERT_TRUE(status.ok());
    // An exit code of 0 means that the process ended itself through the handler and was not killed
    // by the signal.
    EXPECT_EQ(status->code, 0);
    EXPECT_EQ(read_all(dir / "launcher.log"), std::string(kDefaultRecords) + "INFO - Exiting...\n");
    // This file also holds "ready" and the earlier records, so the last record is searched for
    // instead of comparing the whole text.
    EXPECT_NE(read_all(dir / "out.txt").find("INFO - Exiting...\n"), std::string::npos);
}

// The probe blocks SIGINT in its own threads, and a blocked mask normally passes to child
// processes. The shell it starts prints its mask as 64 bits in hex; an inherited SIGINT, signal 2,
// would show as a final digit of 2.
TEST(InterruptHandler, ChildProcessesStartWithNoSignalBlocked) {
    TempDir dir;
    const auto run = run_probe(dir, {"report-mask", (dir / "mask.txt").string()});
    EXPECT_TRUE(run.status.success());
    EXPECT_EQ(read_all(dir / "mask.txt"), "SigBlk:\t0000000000000000\n");
}

}  // namespace
