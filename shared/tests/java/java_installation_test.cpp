/*
 * Checks how one Java runtime is examined, from the text it prints to the process that prints it.
 * The first two tests cover the pure steps, taking a version out of the output and comparing it
 * with the required one. The others start fake programs and check which paths count as a runtime,
 * how a bare name is looked up, and which directory the probe runs in. The last ones cover a probe
 * that cannot start, one that hangs and one that is stopped, where no process may be left behind.
 */
#include "java/java_installation.hpp"

#include <chrono>
#include <thread>

#include <gtest/gtest.h>

#include "logs/logs.hpp"
#include "support/fake_java.hpp"
#include "support/temp_dir.hpp"

namespace shared::java {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using test_support::FakeJava;
using test_support::reporting;
using test_support::ScopedEnv;
using test_support::TempDir;
using test_support::write_fake_java;

TEST(ParseJavaVersion, TakesTheFirstLineWithTwoQuotesFromItsFirstToItsLastQuote) {
    // 1 << 20 is 1,048,576 characters. They serve once as the whole version and once as a line
    // with a single quote, which has to be passed over.
    const std::string long_middle(1 << 20, 'x');
    struct Case {
        std::string name;
        std::string output;
        std::optional<std::string> version;
    };
    // The parser looks for quotes, not for the word "version", which is why the quoted "y" of the
    // options line wins over 17.0.9. Quotes on different lines never pair up. The literal "\xff"
    // "17" is in two parts because a hex escape takes in every hex digit that follows it.
    const Case cases[] = {
        {"Java 8", "java version \"1.8.0_392\"\nJava(TM) SE Runtime Environment", "1.8.0_392"},
        {"Java 17", "openjdk version \"17.0.9\" 2023-10-17\n", "17.0.9"},
        {"a quoted warning comes first", "Picked up JAVA_TOOL_OPTIONS: -Dx=\"y\"\nopenjdk version \"17.0.9\"", "y"},
        {"one quote per line is no match", "one \" here\nand \" there\n", std::nullopt},
        {"no quote at all", "Error: could not find libjava.so\n", std::nullopt},
        {"empty output", "", std::nullopt},
        {"first to last quote", "version \"a\" and \"b\"\n", "a\" and \"b"},
        {"empty quotes", "version \"\"\n", ""},
        {"a carriage return stays on its line", "version \"17\"\r\n", "17"},
        {"a line with one quote before the match", "warning: \"\nversion \"21\"", "21"},
        {"invalid UTF-8 is replaced", "version \"\xff" "17\"", "\xEF\xBF\xBD" "17"},
        {"a megabyte-long line", "\"" + long_middle + "\"", long_middle},
        {"a megabyte-long line without a match", "\"" + long_middle + "\nversion \"11.0.2\"", "11.0.2"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(parse_java_version(c.output), c.version);
    }
}

TEST(DoesMatch, IsAPrefixTestOfTheVersionOrOfItAfterOneDot) {
    struct Case {
        std::string version;
        std::string required;
        bool matches;
    };
    // For "1.8.0_392" the text after the dot is "8.0_392", so "8" matches, while "18" begins
    // neither form. The comparison is of text and not of whole numbers: "1" matches 17.0.9 and "2"
    // matches 21.0.1. Nothing follows the dot in "1.", so only an empty text is left to compare.
    const Case cases[] = {
        {"1.8.0_392", "8", true},  {"1.8.0_392", "1", true},  {"1.8.0_392", "18", false},
        {"17.0.9", "17", true},    {"17.0.9", "1", true},     {"17.0.9", "8", false},
        {"21.0.1", "2", true},     {"21.0.1", "21", true},    {"11.0.2", "17", false},
        {"", "17", false},         {"1.", "17", false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(does_match({c.version, "/java"}, c.required), c.matches) << c.version << " for " << c.required;
    }
}

TEST(GetInstallation, ProbesWhatThePathNames) {
    TempDir dir;
    write_fake_java(dir / "ok" / "java", reporting("17.0.9"));
    write_fake_java(dir / "failing" / "java", {"java version \"1.8.0_392\"", 1});
    write_fake_java(dir / "silent" / "java", {"Error: no version here"});
    // The third member is a shell command that writes a megabyte to standard output. Into a pipe
    // that nobody reads, that much would block the program before it could exit.
    write_fake_java(dir / "chatty" / "java", {"openjdk version \"21.0.1\"", 0, "head -c 1048576 /dev/zero"});
    fs::create_directories(dir / "dir" / "java");
    test_support::write_all(dir / "plain", "not a program");
    test_support::write_all(dir / "binary", "not a program");
    // The execute permission gets this file past the check that stops "plain"; starting it fails
    // only because its content is no program. Both have to end as "no Java here", not as an error.
    fs::permissions(dir / "binary", fs::perms::owner_all);
    fs::create_symlink(dir / "ok" / "java", dir / "link");

    struct Case {
        std::string name;
        fs::path path;
        std::optional<std::string> version;
    };
    const Case cases[] = {
        {"a runtime", dir / "ok" / "java", "17.0.9"},
        {"a failing exit status still counts", dir / "failing" / "java", "1.8.0_392"},
        {"no quoted version", dir / "silent" / "java", std::nullopt},
        {"standard output is dropped unread", dir / "chatty" / "java", "21.0.1"},
        {"a link is followed and kept as the path", dir / "link", "17.0.9"},
        {"a directory", dir / "dir" / "java", std::nullopt},
        {"a file that may not run", dir / "plain", std::nullopt},
        {"a file that is no program", dir / "binary", std::nullopt},
        {"nothing there", dir / "missing" / "java", std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each is a verdict on the runtime, never a failure to check it.
        const auto probed = probe_installation(c.path, {});
        ASSERT_TRUE(probed.ok()) << probed.error().full_description();
        // There are two layers: the Result says whether the probe could be carried out, the
        // optional inside it whether it found a Java.
        const std::optional<JavaInstallation>& installation = *probed;
        ASSERT_EQ(installation.has_value(), c.version.has_value());
        if (!installation) continue;
        EXPECT_EQ(installation->version, *c.version);
        EXPECT_EQ(installation->path, c.path);
    }
}

TEST(GetInstallation, ABareNameComesFromPathNeverFromTheWorkingDirectory) {
    TempDir dir;
    write_fake_java(dir / "java", reporting("99.0.0"));
    write_fake_java(dir / "bin" / "java", reporting("17.0.9"));
    test_support::ScopedWorkingDir working_dir(dir.path());
    {
        // The two empty entries stand for the working directory by the PATH convention, as "."
        // does, and all of them come before bin. If one were honoured, the 99.0.0 in the working
        // directory would be found first.
        ScopedEnv path("PATH", "::.:" + (dir / "bin").string());
        const auto installation = get_installation("java", {});
        ASSERT_TRUE(installation.has_value());
        EXPECT_EQ(installation->path, dir / "bin" / "java");
        EXPECT_EQ(installation->version, "17.0.9");
        EXPECT_TRUE(check_java("17", "java", {}));
    }
    // Only the working directory is left on PATH now, so the bare name finds nothing although a
    // java lies right there.
    ScopedEnv path("PATH", ".");
    EXPECT_FALSE(get_installation("java", {}).has_value());
    // With a directory part the path is taken as it is, against the working directory.
    EXPECT_EQ(get_installation("./java", {})->version, "99.0.0");
}

// The probe runs in the root directory: a runtime started in the launcher's working directory
// could not run once that directory has gone (a self-update removes the folder it was started from).
TEST(GetInstallation, TheProbeRunsInTheRootEvenWhereTheLaunchersWorkingDirectoryHasGone) {
    TempDir dir;
    // The fake prints its own working directory between the quotes, so the parsed version tells
    // where the probe ran. Its regular output is empty and therefore adds no earlier quoted line.
    write_fake_java(dir / "java", {"", 0, "echo \"java version \\\"$(pwd -P)\\\"\" >&2"});
    fs::create_directories(dir / "gone");
    test_support::ScopedWorkingDir working_dir(dir / "gone");
    fs::remove(dir / "gone");
    const auto installation = get_installation(dir / "java", {});
    ASSERT_TRUE(installation.has_value());
    EXPECT_EQ(installation->version, "/");
}

// A probe that the system cannot run (here: an environment past what a new program may get) is no
// verdict on the runtime: a failure with its cause, which the search logs as a warning and skips.
TEST(GetInstallation, AProbeTheSystemCannotRunIsAFailureWithItsCause) {
    TempDir dir;
    write_fake_java(dir / "java", reporting("17.0.9"));
    shared::logs::LogCapture capture;
    // It starts as a success with an empty optional only so that it can be assigned inside the
    // block below. The oversized environment must end with that block, because the last probe of
    // this test has to start normally.
    Result<std::optional<JavaInstallation>> probed = std::optional<JavaInstallation>();
    std::optional<JavaInstallation> searched;
    {
        const test_support::TooLargeEnvironment environment;
        probed = probe_installation(dir / "java", {});
        searched = get_installation(dir / "java", {});
    }
    ASSERT_FALSE(probed.ok());
    EXPECT_TRUE(probed.error().is(JavaProbeError::NotRun));
    EXPECT_EQ(probed.error().system_code(), std::error_code(E2BIG, std::generic_category())) << probed.error().full_description();
    EXPECT_FALSE(searched.has_value());
    // The two calls leave one warning between them: probe_installation hands its error to the
    // caller, while get_installation turns it into a log line and an empty result.
    const std::vector<std::string> warnings = capture.messages(shared::logs::Level::Warn);
    ASSERT_EQ(warnings.size(), 1U);
    EXPECT_EQ(warnings[0], "Failed to run \"" + (dir / "java").string() + "\" -version: Argument list too long");
    // The same program passes once the environment is back to normal, so the failure has left no
    // lasting verdict on its path.
    EXPECT_EQ(get_installation(dir / "java", {})->version, "17.0.9");
}

TEST(GetInstallation, AHangingProbeIsKilledAtTheLimitAndReaped) {
    TempDir dir;
    write_fake_java(dir / "java", test_support::hanging(dir / "pid"));
    const auto started = std::chrono::steady_clock::now();
    EXPECT_FALSE(get_installation(dir / "java", {}, 1s).has_value());
    EXPECT_LT(std::chrono::steady_clock::now() - started, 5s);
    const pid_t pid = test_support::written_pid(dir / "pid");
    // Zero means that no pid has been written, as the loop in the next test relies on; the check
    // for a reaped process would then say nothing about the probe.
    ASSERT_GT(pid, 0);
    EXPECT_TRUE(test_support::reaped(pid));
}

TEST(CheckJava, AStoppedCheckReturnsPromptlyAndLeavesNoProcess) {
    TempDir dir;
    write_fake_java(dir / "java", test_support::hanging(dir / "pid"));
    std::stop_source stop;
    // Waiting for the pid makes the stop hit a probe that is already running, not one that has yet
    // to start. The thread uses dir and stop by reference and is declared after them, so it is
    // joined before they are destroyed, even if the test ends early.
    std::jthread stopper([&] {
        while (test_support::written_pid(dir / "pid") == 0) std::this_thread::sleep_for(5ms);
        stop.request_stop();
    });
    const auto started = std::chrono::steady_clock::now();
    EXPECT_FALSE(check_java("17", dir / "java", stop.get_token()));
    EXPECT_LT(std::chrono::steady_clock::now() - started, 5s);
    stopper.join();
    EXPECT_TRUE(test_support::reaped(test_support::written_pid(dir / "pid")));
}

}  // namespace
}  // namespace shared::java
