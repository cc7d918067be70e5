#include "platform/platform.hpp"

#include <gtest/gtest.h>

namespace shared::platform {
namespace {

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
