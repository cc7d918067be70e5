// The launcher's own binary against what may stand at the names of its own files: a FIFO, a link
// to a device, a second name of another file, and what a kill in the middle of a save leaves. It
// shows its window every time, and keeps the player's files as they were.
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <functional>

#include <gtest/gtest.h>

#include <build_settings.hpp>

#include "support/launcher_process.hpp"

namespace {

namespace fs = std::filesystem;
using test_support::LauncherProcess;
using test_support::read_all;
using test_support::ScopedEnv;

void put(const fs::path& path, std::string_view content) {
    fs::create_directories(path.parent_path());
    test_support::write_all(path, content);
}

// The names beside `file` that it was moved aside to.
std::vector<fs::path> moved_aside(const fs::path& file) {
    std::vector<fs::path> found;
    for (const auto& entry : fs::directory_iterator(file.parent_path())) {
        if (entry.path().filename().string().starts_with(file.filename().string() + ".damaged-")) found.push_back(entry.path());
    }
    return found;
}

class RealLauncherStoredFiles : public ::testing::Test {
protected:
    void SetUp() override {
        if (!test_support::have_display()) GTEST_SKIP() << "no X server: DISPLAY is not set";
#if !LAUNCHER_SETTINGS_FROM_ENVIRONMENT
        GTEST_SKIP() << "the main window would reach the real services: only a build with -DLAUNCHER_SETTINGS_FROM_ENVIRONMENT=ON "
                        "takes the test's offline addresses";
#endif
    }

    // Starts the launcher, waits until its main window shows (and `ready` holds), then ends it
    // with SIGINT; whether all of that happened.
    ::testing::AssertionResult shows_its_window(LauncherProcess& launcher, const std::function<bool()>& ready = [] { return true; }) {
        launcher.start({});
        const auto window = launcher.wait_for_window("Sorvel Launcher", 670, 450);
        const bool was_ready = window && test_support::eventually(ready);
        launcher.interrupt();
        const auto status = launcher.wait_for_exit();
        if (!window) return ::testing::AssertionFailure() << "no window:\n" << launcher.log();
        if (!was_ready) return ::testing::AssertionFailure() << "the window showed, but not what was awaited:\n" << launcher.log();
        if (status.signal || status.code != 0) return ::testing::AssertionFailure() << "it ended badly:\n" << launcher.log();
        return ::testing::AssertionSuccess();
    }

    ScopedEnv marker{"LAUNCHER_DEV", ""};
};

// A FIFO would block the start in open(); a link to /dev/zero would be read until memory runs out.
// Each stored file is moved aside as damaged, and the log is made anew (a hard link at its name
// would have sent its lines into the other file).
TEST_F(RealLauncherStoredFiles, WhatStandsAtItsFilesNeitherHangsNorFeedsIt) {
    struct Case {
        const char* name;
        void (*put_stored)(const fs::path& file);  // at "config.json", "auth_data.json", "local_instances.json"
        void (*put_log)(const fs::path& log, const fs::path& other);
    };
    const Case cases[] = {
        {"FIFOs", [](const fs::path& file) { ASSERT_EQ(::mkfifo(file.c_str(), 0600), 0); },
         [](const fs::path& log, const fs::path&) { ASSERT_EQ(::mkfifo(log.c_str(), 0600), 0); }},
        {"links to /dev/zero and a hard link", [](const fs::path& file) { fs::create_symlink("/dev/zero", file); },
         [](const fs::path& log, const fs::path& other) { fs::create_hard_link(other, log); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        LauncherProcess launcher;
        const fs::path log = launcher.data_dir / "logs/launcher.log";
        const fs::path other = launcher.home / "someone_elses.log";
        fs::create_directories(log.parent_path());
        test_support::write_all(other, "someone else's\n");
        const fs::path stored[] = {launcher.data_dir / "config.json", launcher.data_dir / "auth_data.json",
                                   launcher.data_dir / "local_instances.json"};
        for (const fs::path& file : stored) c.put_stored(file);
        c.put_log(log, other);

        ASSERT_TRUE(shows_its_window(launcher, [&] {
            return std::all_of(std::begin(stored), std::end(stored), [](const fs::path& file) { return moved_aside(file).size() == 1; });
        }));
        for (const fs::path& file : stored) {
            EXPECT_FALSE(fs::exists(fs::symlink_status(file))) << file;
            const auto aside = moved_aside(file);
            ASSERT_EQ(aside.size(), 1U) << file;
            EXPECT_FALSE(fs::is_regular_file(fs::symlink_status(aside.front()))) << aside.front();  // the FIFO or link itself
            EXPECT_NE(launcher.log().find(file.string() + " is unusable (not a regular file)"), std::string::npos) << launcher.log();
        }
        EXPECT_EQ(read_all(other), "someone else's\n");
        EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(log)));
        EXPECT_EQ(fs::hard_link_count(log), 1U);
        EXPECT_TRUE(launcher.log().ends_with("INFO - Exiting...\n")) << launcher.log();
    }
}

// A kill between an atomic save's new sibling and its rename leaves the sibling (the accounts'
// one holds the new token), and one during the download of a new instance's document leaves its
// ".tmp": the next start that holds the data directory's lock clears them, and nothing else.
TEST_F(RealLauncherStoredFiles, AStartClearsWhatInterruptedWritesLeftAndOnlyThat) {
    LauncherProcess launcher;
    const fs::path& data = launcher.data_dir;
    const std::vector<fs::path> leftovers{
        data / ".config.json.0123456789ab.tmp",
        data / ".auth_data.json.a1b2c3d4e5f6.tmp",
        data / ".local_instances.json.00112233aabb.tmp",
        data / "versions/1.20.1/1.20.1.json.tmp",
        data / "versions/1.20.1/.1.20.1.json.abcdefabcdef.tmp",
        data / "versions_extra/World.json.tmp",
        data / "versions_extra/.World.json.0a0b0c0d0e0f.tmp",
    };
    const std::vector<fs::path> kept{
        data / ".auth_data.json.tmp",
        data / ".auth_data.json.0123456789AB.tmp",
        data / "notes.tmp",
        data / "versions/1.20.1/1.20.1.json",
        data / "versions/1.20.1/other.json.tmp",
        data / "versions/1.20.1/.other.json.abcdefabcdef.tmp",
        data / "instances/World/.options.txt.0123456789ab.tmp",  // the player's place
    };
    for (const fs::path& file : leftovers) put(file, "{\"access_token\":\"new\"}");
    for (const fs::path& file : kept) put(file, "kept");
    put(launcher.home / "target.json", "the player's");
    fs::create_directories(data / "versions/1.20.4");
    fs::create_symlink(launcher.home / "target.json", data / "versions/1.20.4/1.20.4.json.tmp");  // only files go

    {
        // Without the lock another launcher may be in the middle of those saves: they stay.
        ScopedEnv no_locks("LAUNCHER_DATA_DIR_LOCK_ERRNO", std::to_string(ENOLCK));
        ASSERT_TRUE(shows_its_window(launcher));
        for (const fs::path& file : leftovers) EXPECT_TRUE(fs::exists(file)) << file;
    }
    ASSERT_TRUE(shows_its_window(launcher));
    for (const fs::path& file : leftovers) EXPECT_FALSE(fs::exists(file)) << file;
    for (const fs::path& file : kept) EXPECT_EQ(read_all(file), "kept") << file;
    EXPECT_TRUE(fs::is_symlink(data / "versions/1.20.4/1.20.4.json.tmp"));
    EXPECT_EQ(read_all(launcher.home / "target.json"), "the player's");
    EXPECT_NE(launcher.log().find("INFO - Removed what an interrupted write left: \"" + leftovers[1].string() + "\""), std::string::npos)
        << launcher.log();
}

}  // namespace
