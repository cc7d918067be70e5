// The launcher's own binary, started the way a user's desktop or a shell would start it.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include "support/temp_dir.hpp"

extern char** environ;

namespace {

namespace fs = std::filesystem;
using test_support::read_all;
using test_support::ScopedEnv;
using test_support::TempDir;
using test_support::write_all;

// Runs the launcher with its standard error on a pipe whose reader has already gone, and
// SIGPIPE at its default action as a fresh process has it. Returns the wait status.
int run_launcher_with_stderr_unread() {
    int pipe_fds[2];
    if (::pipe2(pipe_fds, O_CLOEXEC) != 0) throw std::runtime_error("pipe");
    ::close(pipe_fds[0]);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, pipe_fds[1], STDERR_FILENO);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    sigset_t defaults;
    sigemptyset(&defaults);
    sigaddset(&defaults, SIGPIPE);
    posix_spawnattr_setsigdefault(&attributes, &defaults);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGDEF);

    char* argv[] = {const_cast<char*>(LAUNCHER_PATH), nullptr};
    pid_t pid = 0;
    const int spawned = posix_spawn(&pid, LAUNCHER_PATH, &actions, &attributes, argv, environ);
    posix_spawnattr_destroy(&attributes);
    posix_spawn_file_actions_destroy(&actions);
    ::close(pipe_fds[1]);
    if (spawned != 0) throw std::runtime_error("spawn");

    int status = 0;
    while (::waitpid(pid, &status, 0) < 0) {
        if (errno != EINTR) throw std::runtime_error("waitpid");
    }
    return status;
}

TEST(Startup, AnUnreadStandardErrorDoesNotEndTheLauncher) {
    TempDir home;
    ScopedEnv xdg("XDG_DATA_HOME", home.path().string());
    ScopedEnv filter("LAUNCHER_LOG", std::nullopt);
    const fs::path data_dir = home / "sorvel_launcher";
    fs::create_directories(data_dir);
    write_all(data_dir / "config.json", "{\"lang\":");  // damaged: the launcher warns about it

    const int status = run_launcher_with_stderr_unread();
    ASSERT_TRUE(WIFEXITED(status)) << "ended by signal " << (WIFSIGNALED(status) ? WTERMSIG(status) : 0);
    EXPECT_EQ(WEXITSTATUS(status), 0);
    const std::string log = read_all(data_dir / "logs/launcher.log");
    EXPECT_TRUE(log.starts_with("WARN - Config file " + (data_dir / "config.json").string() + " is unusable")) << log;
}

}  // namespace
