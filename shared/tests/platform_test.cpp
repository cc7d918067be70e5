#include "platform/platform.hpp"

#include <gtest/gtest.h>

#include "support/fake_opener.hpp"

namespace shared::platform {
namespace {

TEST(OpenUrl, HandsTheTargetToTheOpenerAsOneVerbatimArgument) {
    test_support::FakeOpener opener;
    const std::string target = "https://host/a b?x=1&y='2';$(touch pwned) \"q\"";
    ASSERT_TRUE(open_url(target).ok());
    ASSERT_TRUE(opener.wait_for_calls(1));
    EXPECT_EQ(opener.calls(), (std::vector<std::vector<std::string>>{{target}}));
}

TEST(OpenUrl, AnOpenerThatFailsIsNotWaitedFor) {
    test_support::FakeOpener opener(/*exit_status=*/3);
    EXPECT_TRUE(open_url("https://host/").ok());
    EXPECT_TRUE(opener.wait_for_calls(1));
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
