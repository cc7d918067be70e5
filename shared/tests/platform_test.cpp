/*
 * Checks the platform helpers for opening a target with an external program, deriving update paths
 * from an executable's path, swapping directories and finding the running executable. The opener
 * tests put a fake in place of the real program; since open_url can return before that program has
 * finished, they wait for a recorded call or a log line before judging. Paths for the update
 * layout are made up, while the exchange works on real directories under a temporary root.
 */
#include "platform/platform.hpp"

#include <gtest/gtest.h>

#include "logs/logs.hpp"
#include "support/eventually.hpp"
#include "support/fake_opener.hpp"
#include "support/log_lines.hpp"
#include "support/temp_dir.hpp"

namespace shared::platform {
namespace {

TEST(OpenUrl, HandsTheTargetToTheOpenerAsOneVerbatimArgument) {
    test_support::FakeOpener opener;
    // A shell in between would split this at the space and the semicolon and run the substitution,
    // so one unchanged argument shows that none took part.
    const std::string target = "https://host/a b?x=1&y='2';$(touch pwned) \"q\"";
    ASSERT_TRUE(open_url(target).ok());
    ASSERT_TRUE(opener.wait_for_calls(1));
    EXPECT_EQ(opener.calls(), (std::vector<std::vector<std::string>>{{target}}));
}

TEST(OpenUrl, AnOpenerThatFailsIsNotWaitedForButLoggedWithItsTarget) {
    const logs::LogCapture log;
    {
        test_support::FakeOpener succeeding;
        EXPECT_TRUE(open_url("/home/player/logs").ok());
        // Waiting here lets the succeeding opener run before its scope ends and the failing one
        // takes over.
        EXPECT_TRUE(succeeding.wait_for_calls(1));
    }
    test_support::FakeOpener failing(/*exit_status=*/3);
    EXPECT_TRUE(open_url("/home/player/\"logs\"").ok());
    // open_url has already reported success by now, so the failed exit shows up only in the log,
    // some time later.
    EXPECT_TRUE(test_support::eventually([&] { return !test_support::log_lines(log, "shared::platform").empty(); }));
    const auto errors = test_support::log_lines(log, "shared::platform", logs::Level::Error);
    // The list must match exactly, so an error logged for the succeeding opener would show up here
    // too.
    EXPECT_EQ(errors, (std::vector<std::string>{R"(Error opening "/home/player/\"logs\"" with xdg-open: exited with code 3)"}));
}

TEST(OpenUrl, NoOpenerOnThePathIsAFailure) {
    test_support::TempDir empty;
    // PATH holds a single empty directory, so there is no program to start and open_url itself
    // returns the failure.
    test_support::ScopedEnv path("PATH", empty.path().string());
    EXPECT_FALSE(open_url("https://host/").ok());
}

TEST(UpdateLayout, OnlyADirectoryNamedAfterTheLauncherIsReplaced) {
    // The directory is compared with the given name, not the program, whose name has a hyphen
    // here.
    const Result<UpdateLayout> layout = update_layout("/opt/games/sorvel_launcher/sorvel-launcher", "sorvel_launcher");
    ASSERT_TRUE(layout);
    EXPECT_EQ(layout->installed, "/opt/games/sorvel_launcher");
    EXPECT_EQ(layout->work_dir, "/opt/games");
    EXPECT_EQ(layout->staging_prefix, ".sorvel_launcher_update-");
    EXPECT_EQ(layout->replacement_name, "update");

    struct Case {
        const char* executable;
        const char* message;
    };
    // The match is exact: neither "launcher" nor a different case will do. "/" gets its own
    // message, as it names no program in a directory.
    const Case refused[] = {
        {"/usr/bin/sorvel-launcher", "Invalid bundle directory: \"/usr/bin\""},
        {"/home/u/src/build/launcher/sorvel-launcher", "Invalid bundle directory: \"/home/u/src/build/launcher\""},
        {"/home/u/Sorvel_Launcher/sorvel-launcher", "Invalid bundle directory: \"/home/u/Sorvel_Launcher\""},
        {"/sorvel-launcher", "Invalid bundle directory: \"/\""},
        {"/", "Failed to get current executable directory"},
    };
    for (const Case& c : refused) {
        const Result<UpdateLayout> wrong = update_layout(c.executable, "sorvel_launcher");
        ASSERT_FALSE(wrong) << c.executable;
        EXPECT_EQ(wrong.error().full_description(), c.message);
    }
}

// Both directories keep their contents and trade places; a pair that does not exist is refused
// and changes nothing.
TEST(ExchangePaths, TradesTwoDirectoriesInOneStep) {
    test_support::TempDir root;
    std::filesystem::create_directories(root / "a");
    std::filesystem::create_directories(root / "b");
    test_support::write_all(root / "a/which", "a");
    test_support::write_all(root / "b/which", "b");

    ASSERT_TRUE(exchange_paths(root / "a", root / "b"));
    EXPECT_EQ(test_support::read_all(root / "a/which"), "b");
    EXPECT_EQ(test_support::read_all(root / "b/which"), "a");

    const Status missing = exchange_paths(root / "a", root / "missing");
    ASSERT_FALSE(missing);
    EXPECT_EQ(missing.error().system_code(), std::make_error_code(std::errc::no_such_file_or_directory));
    // A missing path must not be mistaken for a system that cannot exchange at all.
    EXPECT_FALSE(exchange_unsupported(missing.error()));
    EXPECT_EQ(test_support::read_all(root / "a/which"), "b");
}

TEST(CurrentExecutable, IsTheRunningProgram) {
    const Result<std::filesystem::path> executable = current_executable();
    ASSERT_TRUE(executable);
    EXPECT_TRUE(executable->is_absolute());
    // This is the file name of the test binary, so renaming that binary means changing it here.
    EXPECT_EQ(executable->filename(), "shared_tests");
}

}  // namespace
}  // namespace shared::platform
