#include "platform/platform.hpp"

#include <gtest/gtest.h>

#include "logs/logs.hpp"
#include "support/eventually.hpp"
#include "support/fake_opener.hpp"
#include "support/log_lines.hpp"

namespace shared::platform {
namespace {

TEST(OpenUrl, HandsTheTargetToTheOpenerAsOneVerbatimArgument) {
    test_support::FakeOpener opener;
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
        EXPECT_TRUE(succeeding.wait_for_calls(1));
    }
    test_support::FakeOpener failing(/*exit_status=*/3);
    EXPECT_TRUE(open_url("/home/player/\"logs\"").ok());
    EXPECT_TRUE(test_support::eventually([&] { return !test_support::log_lines(log, "shared::platform").empty(); }));
    const auto errors = test_support::log_lines(log, "shared::platform", logs::Level::Error);
    EXPECT_EQ(errors, (std::vector<std::string>{R"(Error opening "/home/player/\"logs\"" with xdg-open: exited with code 3)"}));
}

TEST(OpenUrl, NoOpenerOnThePathIsAFailure) {
    test_support::TempDir empty;
    test_support::ScopedEnv path("PATH", empty.path().string());
    EXPECT_FALSE(open_url("https://host/").ok());
}

TEST(UpdateLayout, OnlyADirectoryNamedAfterTheLauncherIsReplaced) {
    const Result<UpdateLayout> layout = update_layout("/opt/games/sorvel_launcher/sorvel-launcher", "sorvel_launcher");
    ASSERT_TRUE(layout);
    EXPECT_EQ(layout->installed, "/opt/games/sorvel_launcher");
    EXPECT_EQ(layout->staging, "/opt/games/.sorvel_launcher_update");
    EXPECT_EQ(layout->replacement, "/opt/games/.sorvel_launcher_update/update");
    EXPECT_EQ(layout->backup, "/opt/games/.sorvel_launcher_backup");

    struct Case {
        const char* executable;
        const char* message;
    };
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

TEST(CurrentExecutable, IsTheRunningProgram) {
    const Result<std::filesystem::path> executable = current_executable();
    ASSERT_TRUE(executable);
    EXPECT_TRUE(executable->is_absolute());
    EXPECT_EQ(executable->filename(), "shared_tests");
}

}  // namespace
}  // namespace shared::platform
