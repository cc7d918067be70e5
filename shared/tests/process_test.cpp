/*
 * Starts real programs, mostly small shell scripts, to check how they are found, wired to streams
 * and descriptors, waited for and killed. Plain children come from spawn, often through
 * start_shell, and finish collects their piped output and exit status; spawn_bound gives children
 * tied to the thread that starts them. What a child saw is read back from pipes, from files in a
 * temporary directory or from /proc. Several tests change state of the whole process, such as
 * PATH, the umask or the working directory, so they must not run side by side in one process.
 */
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <functional>
#include <set>
#include <fstream>
#include <sstream>
#include <thread>

#include <gtest/gtest.h>

#include "process/bound_child.hpp"
#include "process/child_process.hpp"
#include "process/find_executable.hpp"
#include "process/wait_with_output.hpp"
#include "runtime/cancelled.hpp"
#include "support/eventually.hpp"
#include "support/temp_dir.hpp"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using shared::process::ChildProcess;
using shared::process::Input;
using shared::process::Output;
using shared::process::SpawnOptions;
using shared::process::wait_with_output;
using shared::process::WaitOutcome;
using test_support::read_all;
using test_support::TempDir;
using test_support::write_all;

// The script runs as the argument of sh -c, so $$ inside it is the pid of the returned child. The
// scripts that look into /proc/$$ depend on that.
ChildProcess start_shell(const std::string& script, SpawnOptions options = {}) {
    auto child = shared::process::spawn({"/bin/sh", "-c", script}, options);
    EXPECT_TRUE(child.ok()) << child.error().full_description();
    return std::move(child).value();
}

// Passes an empty stop token, so only the child's end or a time limit in the options ends the
// wait. The child is taken by reference and can still be examined afterwards.
WaitOutcome finish(ChildProcess& child, shared::process::WaitOptions options = {}) {
    auto outcome = wait_with_output(child, options, {});
    EXPECT_TRUE(outcome.ok()) << outcome.error().full_description();
    return std::move(outcome).value();
}

// Whether a process with this pid still exists other than as a zombie.
bool alive(pid_t pid) {
    // The entry vanishes once a process is reaped; the open then fails, no line is read and the
    // answer is false.
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string line;
    if (!std::getline(stat, line)) return false;
    // The state letter follows the program name in parentheses. In "42 (sleep) S 1" the match is
    // at index 9, so the letter is at 11.
    const auto state = line.find(") ");
    return state != std::string::npos && line[state + 2] != 'Z';
}

TEST(Spawn, SendsEachStreamWhereItIsTold) {
    TempDir dir;
    const fs::path out = dir / "out.txt";
    const fs::path err = dir / "err.txt";
    struct Case {
        std::string name;
        Output stdout_to;
        Output stderr_to;
        // The last two are compared only when that stream goes to a file; in the other cases their
        // empty strings are placeholders.
        std::string piped_out, piped_err, out_file, err_file;
    };
    const Case cases[] = {
        {"both piped", Output::pipe(), Output::pipe(), "out\n", "err\n", "", ""},
        {"one file for both", Output::file(out), Output::to_stdout(), "", "", "out\nerr\n", ""},
        {"a file each", Output::file(out), Output::file(err), "", "", "out\n", "err\n"},
        {"output dropped", Output::null(), Output::pipe(), "", "err\n", "", ""},
        {"errors onto the pipe", Output::pipe(), Output::to_stdout(), "out\nerr\n", "", "", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The old content is longer than anything the script writes, so a file that was not
        // emptied would show leftovers at its end.
        write_all(out, "an older and much longer content\n");
        write_all(err, "");
        // The two echoes run one after the other, which fixes the order when both streams share a
        // target. If they shared a file but not a write position, "err" would overwrite "out".
        auto child = start_shell("echo out; echo err >&2", {.stdout_to = c.stdout_to, .stderr_to = c.stderr_to});
        const WaitOutcome outcome = finish(child);
        EXPECT_TRUE(outcome.status->success());
        EXPECT_EQ(outcome.stdout_bytes, c.piped_out);
        EXPECT_EQ(outcome.stderr_bytes, c.piped_err);
        if (c.stdout_to.kind() == Output::Kind::File) {
            EXPECT_EQ(read_all(out), c.out_file);
        }
        if (c.stderr_to.kind() == Output::Kind::File) {
            EXPECT_EQ(read_all(err), c.err_file);
        }
    }
}

// The game's log lies where a link may have been left: the file is made anew beside nothing.
TEST(Spawn, AnOutputFileReplacesALinkAtItsNameAndNeverWritesThroughIt) {
    TempDir dir;
    const fs::path outside = dir / "outside.txt";
    write_all(outside, "the player's own\n");
    const fs::path log = dir / "log.txt";
    fs::create_symlink(outside, log);
    auto child = start_shell("echo out; echo err >&2", {.stdout_to = Output::file(log), .stderr_to = Output::to_stdout()});
    EXPECT_TRUE(finish(child).status->success());
    EXPECT_EQ(read_all(outside), "the player's own\n");
    EXPECT_FALSE(fs::is_symlink(log));
    EXPECT_EQ(read_all(log), "out\nerr\n");

    fs::create_directory(dir / "in_the_way");
    // A directory at the name cannot be replaced by a file, so the start fails before any program
    // runs, and the message carries both the path and the system's reason.
    const auto refused = shared::process::spawn({"/bin/true"}, {.stdout_to = Output::file(dir / "in_the_way")});
    ASSERT_FALSE(refused.ok());
    EXPECT_EQ(refused.error().full_description(), "Failed to create \"" + (dir / "in_the_way").string() + "\": Is a directory");
}

TEST(Spawn, CreatesOutputFilesWithTheirModeLessTheUmask) {
    TempDir dir;
    // 0666 without the bits of 027 leaves 0640: the group loses write, the others lose everything.
    // The mask belongs to the whole process, so it is put back straight after the start, before an
    // assertion can end the test.
    const mode_t old_mask = ::umask(027);
    auto child = start_shell("echo x", {.stdout_to = Output::file(dir / "log.txt", 0666)});
    ::umask(old_mask);
    finish(child);
    struct stat info {};
    ASSERT_EQ(::stat((dir / "log.txt").c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0640U);
}

TEST(Spawn, InputFromNullAndOnlyTheStandardDescriptorsReachTheChild) {
    TempDir dir;
    // A descriptor the launcher left inheritable by mistake.
    const int leaked = ::open((dir / "secret").c_str(), O_WRONLY | O_CREAT, 0600);
    // A number below 3 would mean a standard descriptor was closed, and the listings below would
    // prove nothing.
    ASSERT_GE(leaked, 3);
    // The listing is of the shell's descriptors, not those of ls, so the one ls opens to read the
    // directory does not appear.
    const std::string script = "readlink /proc/$$/fd/0; ls /proc/$$/fd";
    auto closed = start_shell(script, {.stdin_from = Input::Null, .stdout_to = Output::pipe()});
    // This run is the counterpart: it shows that the descriptor really is inherited when nothing
    // closes it.
    auto kept = start_shell(script, {.stdout_to = Output::pipe(), .close_other_descriptors = false});
    const std::string closed_fds = finish(closed).stdout_bytes;
    const std::string kept_fds = finish(kept).stdout_bytes;
    ::close(leaked);
    EXPECT_EQ(closed_fds, "/dev/null\n0\n1\n2\n");
    // The line breaks on both sides make the whole number match, so that 3 is not found inside 13.
    EXPECT_NE(kept_fds.find("\n" + std::to_string(leaked) + "\n"), std::string::npos) << kept_fds;
}

// Descriptors handed over arrive as 3, 4, ... in their order, whatever numbers they had (in the
// second case each other's), the other extra descriptors go, and the added environment entries
// replace those of the same name.
TEST(SpawnBound, HandsOverDescriptorsInOrderAndAddsToTheEnvironment) {
    TempDir dir;
    // Standard output is redirected to the listing file first, so the final ls can be read back
    // without a pipe. Each echo to 3 and 4 leaves its mark in whichever file arrived under that
    // number.
    const std::string script = "exec > \"$LISTING\"; echo 3 >&3; echo 4 >&4; echo \"$SPAWN_TEST_ADDED $SPAWN_TEST_REPLACED\" >&3; ls /proc/$$/fd";
    test_support::ScopedEnv replaced("SPAWN_TEST_REPLACED", "old");
    test_support::ScopedEnv listing("LISTING", (dir / "listing").string());
    for (const bool swapped : {false, true}) {
        SCOPED_TRACE(swapped);
        // This one is marked to close on exec and the next is not, so the handover must work for
        // both kinds.
        const int first = ::open((dir / "first").c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
        const int second = ::open((dir / "second").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);  // inheritable by mistake
        const int leaked = ::open((dir / "leaked").c_str(), O_WRONLY | O_CREAT, 0600);
        ASSERT_GE(first, 3);
        // If first is 3 and second is 4, the swapped list needs 4 at 3 and 3 at 4. Copying them
        // straight into place one after the other would overwrite the second before it was copied.
        const std::vector<int> handed = swapped ? std::vector{second, first} : std::vector{first, second};
        auto child = shared::process::spawn_bound(
            {"/bin/sh", "-c", script}, {.descriptors = handed, .extra_environment = {"SPAWN_TEST_ADDED=added", "SPAWN_TEST_REPLACED=new"}});
        ASSERT_TRUE(child) << child.error().full_description();
        EXPECT_TRUE(child->wait()->success());
        // The starter's own copies stay open after the handover and are closed here, before the
        // next round opens the files again.
        for (const int fd : {first, second, leaked}) ::close(fd);
        EXPECT_EQ(read_all(dir / "listing"), "0\n1\n2\n3\n4\n");
        // The file listed first was descriptor 3 and so also received the environment line; "new"
        // shows that the inherited "old" was replaced.
        EXPECT_EQ(read_all(dir / (swapped ? "second" : "first")), "3\nadded new\n");
        EXPECT_EQ(read_all(dir / (swapped ? "first" : "second")), "4\n");
    }
}

// A child bound to its starter dies when the thread that started it ends, whatever it runs.
TEST(SpawnBound, TheChildEndsWithTheThreadThatStartedIt) {
    // The handle lives outside the thread, so it is the thread's end that kills the child and not
    // the handle's destruction.
    std::optional<ChildProcess> child;
    std::thread starter([&] {
        auto started = shared::process::spawn_bound({"/bin/sleep", "600"}, {});
        ASSERT_TRUE(started) << started.error().full_description();
        child.emplace(std::move(started).value());
    });
    // After the join the starting thread is gone. Without the binding, the wait below would last
    // the ten minutes of the sleep.
    starter.join();
    ASSERT_TRUE(child);
    const auto status = child->wait();
    ASSERT_TRUE(status);
    EXPECT_EQ(status->signal, SIGKILL);
}

// A program that cannot run fails at the start with the system's reason, and nothing is left.
TEST(SpawnBound, AProgramThatCannotRunIsAFailureAtTheStart) {
    TempDir dir;
    write_all(dir / "not-executable", "#!/bin/sh\n");
    write_all(dir / "not-a-program", "not a program\n");
    // With the execute bit set but neither a #! line nor a known binary format, the system refuses
    // with ENOEXEC. Handing the file to a shell as a fallback would hide that.
    fs::permissions(dir / "not-a-program", fs::perms::owner_all);
    struct Case {
        fs::path program;
        int error;
    };
    for (const Case& c : {Case{dir / "missing", ENOENT}, Case{dir / "not-executable", EACCES}, Case{dir / "not-a-program", ENOEXEC}}) {
        SCOPED_TRACE(c.program.string());
        const auto child = shared::process::spawn_bound({c.program.string()}, {});
        ASSERT_FALSE(child);
        EXPECT_EQ(child.error().system_code(), std::error_code(c.error, std::generic_category())) << child.error().full_description();
    }
    EXPECT_FALSE(shared::process::spawn_bound({"sleep", "1"}, {}));  // by its path only
}

// A child never starts in the launcher's own working directory, which may have gone meanwhile (a
// self-update removes the folder the launcher was started from): in the root, unless the caller
// names a directory. A program named by a relative path is still the one the launcher means.
TEST(Spawn, AChildStartsInTheRootOrWhereItIsToldNeverInTheLaunchersDirectory) {
    TempDir dir;
    fs::create_directories(dir / "started_here");
    fs::create_directories(dir / "chosen");
    write_all(dir / "started_here" / "where", "#!/bin/sh\npwd -P > \"$1\"\n");
    fs::permissions(dir / "started_here" / "where", fs::perms::owner_all);
    // pwd -P prints the path with links resolved, so the expected path must be resolved as well in
    // case the temporary directory lies behind a link.
    const fs::path chosen = fs::canonical(dir / "chosen");
    const fs::path record = dir / "record";
    using Start = std::function<shared::Result<ChildProcess>(const std::vector<std::string>&, const std::optional<fs::path>&)>;
    // Without a directory the option is left untouched, so the default itself is tested; the bound
    // variant below does the same.
    const Start plain = [](const std::vector<std::string>& argv, const std::optional<fs::path>& working_dir) {
        return shared::process::spawn(argv, working_dir ? SpawnOptions{.working_dir = *working_dir} : SpawnOptions{});
    };
    const Start bound = [](const std::vector<std::string>& argv, const std::optional<fs::path>& working_dir) {
        shared::process::BoundSpawnOptions options;
        if (working_dir) options.working_dir = *working_dir;
        return shared::process::spawn_bound(argv, options);
    };
    struct Case {
        const char* name;
        Start start;
        std::optional<fs::path> working_dir;
        std::string expected;
    };
    const Case cases[] = {
        {"spawn", plain, std::nullopt, "/\n"},
        {"spawn in a chosen directory", plain, chosen, chosen.string() + "\n"},
        {"bound", bound, std::nullopt, "/\n"},
        {"bound in a chosen directory", bound, chosen, chosen.string() + "\n"},
    };
    // From here on "./where" exists only relative to the launcher's directory. The child starts
    // elsewhere, so the program's path has to be settled against the launcher's directory first.
    const test_support::ScopedWorkingDir here(dir / "started_here");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Without this, a child that wrote nothing could pass on the record of the case before.
        fs::remove(record);
        auto child = c.start({"./where", record.string()}, c.working_dir);
        ASSERT_TRUE(child) << child.error().full_description();
        EXPECT_TRUE(child->wait()->success());
        EXPECT_EQ(read_all(record), c.expected);
    }
    // This removes the working directory of the running process. Relative names lead nowhere from
    // now on, so the second loop uses an absolute program.
    fs::remove_all(dir / "started_here");
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.name) + " once the launcher's directory has gone");
        if (c.working_dir) continue;
        fs::remove(record);
        // The first argument after a sh -c script becomes $0, which is why the record path is read
        // from there and not from $1.
        auto child = c.start({"/bin/sh", "-c", "pwd -P > \"$0\"", record.string()}, std::nullopt);
        ASSERT_TRUE(child) << child.error().full_description();
        EXPECT_TRUE(child->wait()->success());
        EXPECT_EQ(read_all(record), "/\n");
    }
}

// The binding to the starter belongs to the thread that ran the program: only that one can let go.
TEST(SpawnBound, OnlyTheMainThreadLetsGoOfTheStarter) {
    shared::Status elsewhere;
    // The thread is joined at once, so its result can be read without a lock.
    std::thread([&] { elsewhere = shared::process::outlive_starter(); }).join();
    EXPECT_FALSE(elsewhere.ok());
    EXPECT_TRUE(shared::process::outlive_starter().ok());
}

TEST(Spawn, ProgramsWithoutASlashComeFromPathOnly) {
    TempDir dir;
    fs::create_directories(dir / "bin");
    write_all(dir / "bin" / "hello", "#!/bin/sh\necho from path\n");
    // This second program of the same name lies in the child's working directory and would run if
    // that directory were searched.
    write_all(dir / "hello", "#!/bin/sh\necho from the working directory\n");
    fs::permissions(dir / "bin" / "hello", fs::perms::owner_all);
    fs::permissions(dir / "hello", fs::perms::owner_all);
    {
        test_support::ScopedEnv path("PATH", (dir / "bin").string());
        auto child = shared::process::spawn({"hello"}, {.working_dir = dir.path(), .stdout_to = Output::pipe()});
        ASSERT_TRUE(child.ok());
        EXPECT_EQ(finish(*child).stdout_bytes, "from path\n");
    }
    // By shell custom an empty entry means the current directory. Taken from the child's
    // directory, the empty entries and "." would find hello there and "bin" would find the other
    // one, so the failure shows that every one of them is skipped.
    test_support::ScopedEnv path("PATH", "::.:bin");
    auto missing = shared::process::spawn({"hello"}, {.working_dir = dir.path()});
    ASSERT_FALSE(missing.ok());
    EXPECT_EQ(missing.error().system_code(), std::make_error_code(std::errc::no_such_file_or_directory));
}

TEST(Spawn, RefusesWhatCannotWork) {
    EXPECT_FALSE(shared::process::spawn({}).ok());
    // Sending standard output to itself names no target; the value makes sense only for the error
    // stream.
    EXPECT_FALSE(shared::process::spawn({"/bin/true"}, {.stdout_to = Output::to_stdout()}).ok());
    EXPECT_FALSE(shared::process::spawn({"/nonexistent/program"}).ok());
    auto child = start_shell("true");
    // The child shares the group of the test program, so signalling that group would hit the tests
    // themselves.
    EXPECT_FALSE(child.kill_group(SIGKILL).ok());  // it has no group of its own
    ASSERT_TRUE(child.wait().ok());
}

// While a freshly written program is still open for writing somewhere in the process (here: this
// thread, standing in for a child that another thread is starting), exec refuses it; the start
// waits for the writer to let go instead of failing.
TEST(Spawn, StartsAProgramThatIsBrieflyStillOpenForWriting) {
    TempDir dir;
    const fs::path program = dir / "tool";
    const int fd = ::open(program.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0755);
    ASSERT_GE(fd, 0);
    const std::string script = "#!/bin/sh\nexit 3\n";
    ASSERT_EQ(::write(fd, script.data(), script.size()), static_cast<ssize_t>(script.size()));
    // The start below first meets ETXTBSY and succeeds only after this thread closes the
    // descriptor, about 30 ms later.
    std::jthread writer([fd] {
        std::this_thread::sleep_for(30ms);
        ::close(fd);
    });
    auto child = shared::process::spawn({program.string()});
    ASSERT_TRUE(child.ok()) << child.error().full_description();
    const auto status = child->wait();
    ASSERT_TRUE(status.ok());
    // The script's own exit code proves that it ran, and not just that the start reported success.
    EXPECT_EQ(status->code, 3);
}

TEST(FindOnPath, TakesTheFirstExecutableFileAlongAbsoluteEntries) {
    TempDir dir;
    for (const char* sub : {"a", "b", "c", "d"}) fs::create_directories(dir / sub);
    write_all(dir / "a" / "tool", "not executable");
    fs::permissions(dir / "a" / "tool", fs::perms::owner_read | fs::perms::owner_write);
    // Directories usually carry execute bits too, so a check of the permissions alone would accept
    // this one.
    fs::create_directories(dir / "b" / "tool");  // a directory of that name
    write_all(dir / "c" / "tool", "#!/bin/sh\n");
    fs::permissions(dir / "c" / "tool", fs::perms::owner_all);
    fs::create_symlink(dir / "c" / "tool", dir / "d" / "tool");
    const std::string a = (dir / "a").string(), b = (dir / "b").string(), c = (dir / "c").string(), d = (dir / "d").string();

    struct Case {
        std::string name;
        std::string path_list;
        std::optional<fs::path> found;
    };
    // A link is reported under the name where it was found, in d, and not as the file in c it
    // points to. In the third case the relative entry would lead to c/tool if it were used, so the
    // answer from d shows that it is passed over.
    const Case cases[] = {
        {"skips files it cannot run and directories", a + ":" + b + ":" + c, dir / "c" / "tool"},
        {"follows links", d + ":" + c, dir / "d" / "tool"},
        {"skips empty and relative entries", ":.:" + fs::relative(dir / "c").string() + ":" + d, dir / "d" / "tool"},
        {"nothing found", a + ":" + b, std::nullopt},
        {"empty list", "", std::nullopt},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        EXPECT_EQ(shared::process::find_on_path("tool", test.path_list), test.found);
    }
    // The file c/tool does exist below this directory, so the refusal is due to the slash in the
    // name.
    EXPECT_EQ(shared::process::find_on_path("c/tool", dir.path().string()), std::nullopt);
    // Joined to the entry, an empty name would give the directory itself, which is no program.
    EXPECT_EQ(shared::process::find_on_path("", c), std::nullopt);
}

TEST(WaitWithOutput, KeepsTheFirstBytesAndDrainsTheRest) {
    // A megabyte on each stream: with nobody reading, the child would block on a full pipe.
    auto child = start_shell("head -c 1048576 /dev/zero; head -c 1048576 /dev/zero >&2; exit 3",
                             {.stdout_to = Output::pipe(), .stderr_to = Output::pipe()});
    // Only the first 1000 bytes of each stream are kept, but reading goes on. The script writes
    // its streams in turn and exits last, so code 3 shows that both were drained to the end.
    const WaitOutcome outcome = finish(child, {.time_limit = 20s, .max_output_bytes = 1000});
    ASSERT_FALSE(outcome.timed_out());
    EXPECT_EQ(outcome.status->code, 3);
    EXPECT_EQ(outcome.stdout_bytes, std::string(1000, '\0'));
    EXPECT_EQ(outcome.stderr_bytes.size(), 1000U);
}

TEST(WaitWithOutput, WaitsForAChildThatClosedItsStreams) {
    // Both pipes report their end about 0.3 s before the shell exits. Taking the end of output for
    // the end of the child would miss exit code 4.
    auto child = start_shell("exec >&- 2>&-; sleep 0.3; exit 4", {.stdout_to = Output::pipe(), .stderr_to = Output::pipe()});
    const WaitOutcome outcome = finish(child, {.time_limit = 20s});
    ASSERT_FALSE(outcome.timed_out());
    EXPECT_EQ(outcome.status->code, 4);
}

TEST(WaitWithOutput, KillsTheWholeGroupAtTheLimitAndReapsTheChild) {
    // The shell starts a grandchild that keeps the pipe open, reports its pid and waits. The
    // limit runs from when the pid is there: a busy machine may take a while to start the shell.
    TempDir dir;
    auto child = start_shell("sleep 100 & echo $! >" + (dir / "pid").string() + "; wait",
                             {.stdin_from = Input::Null, .stdout_to = Output::null(), .stderr_to = Output::pipe(), .new_process_group = true});
    // The child leads its own group, whose id equals its pid, so the kill at the limit can address
    // the whole group without touching the tests.
    EXPECT_EQ(::getpgid(child.pid()), child.pid());
    // The final newline shows that the pid was written completely; a partly written number could
    // name another process.
    ASSERT_TRUE(test_support::eventually([&] { return read_all(dir / "pid").ends_with('\n'); }));
    const pid_t grandchild = std::stoi(read_all(dir / "pid"));
    const auto started = std::chrono::steady_clock::now();
    const WaitOutcome outcome = finish(child, {.time_limit = 1s});
    // The bound lies well above the limit of 1 s for slow machines and far below the 100 s of the
    // sleep.
    EXPECT_LT(std::chrono::steady_clock::now() - started, 5s);
    EXPECT_TRUE(outcome.timed_out());
    errno = 0;
    // Signal 0 only asks whether the process exists. It would still succeed for a zombie, so ESRCH
    // proves that the child was reaped.
    EXPECT_NE(::kill(child.pid(), 0), 0);  // reaped: not even a zombie is left
    EXPECT_EQ(errno, ESRCH);
    // SIGKILL reaches the rest of the group in a moment.
    EXPECT_TRUE(test_support::eventually([&] { return !alive(grandchild); }));
}

TEST(WaitWithOutput, AStopKillsAndReapsPromptly) {
    // With exec the shell becomes the sleep, so killing this one pid is enough and no grandchild
    // stays behind.
    auto child = start_shell("exec sleep 100", {.stderr_to = Output::pipe()});
    std::stop_source stop;
    std::jthread stopper([&] {
        std::this_thread::sleep_for(100ms);
        stop.request_stop();
    });
    const auto started = std::chrono::steady_clock::now();
    // Called directly because finish expects a result. A stop comes back as an error, whereas a
    // time limit gives an outcome marked as timed out.
    auto outcome = wait_with_output(child, {}, stop.get_token());
    EXPECT_LT(std::chrono::steady_clock::now() - started, 5s);
    ASSERT_FALSE(outcome.ok());
    EXPECT_TRUE(outcome.error().is(shared::runtime::RuntimeError::Cancelled));
    // The wait has already reaped the child, so its status must still be available from the handle
    // without waiting again.
    auto status = child.try_wait();
    ASSERT_TRUE(status.ok());
    ASSERT_TRUE(status->has_value());
    EXPECT_EQ((*status)->signal, SIGKILL);
    EXPECT_TRUE(child.kill(SIGKILL).ok());  // nothing left to signal
}

TEST(ChildProcess, KillGroupReachesWhatTheChildStarted) {
    auto child = start_shell("sleep 100 & echo $!; wait", {.stdout_to = Output::pipe(), .new_process_group = true});
    std::string pid_text;
    // The pid is read byte by byte up to the newline. Reading to the end of the pipe would block,
    // since the shell and the sleep both hold it open.
    char c = 0;
    while (::read(child.stdout_pipe().get(), &c, 1) == 1 && c != '\n') pid_text += c;
    const pid_t grandchild = std::stoi(pid_text);
    // Without this check, a grandchild that had never run would pass the one below.
    ASSERT_TRUE(alive(grandchild));
    ASSERT_TRUE(child.kill_group(SIGKILL).ok());
    auto status = child.wait();
    ASSERT_TRUE(status.ok());
    EXPECT_EQ(status->signal, SIGKILL);
    // Only the child can be waited for here. The grandchild is reaped by another process, so its
    // end has to be polled for, and alive counts a zombie as gone.
    EXPECT_TRUE(test_support::eventually([&] { return !alive(grandchild); }));
    EXPECT_TRUE(child.kill_group(SIGKILL).ok());  // nobody left is no failure
}

}  // namespace
