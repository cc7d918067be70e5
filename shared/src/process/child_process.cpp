#include "process/child_process.hpp"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>

extern char** environ;

namespace shared::process {

namespace {

ExitStatus decode(int status) {
    if (WIFEXITED(status)) return {WEXITSTATUS(status), std::nullopt};
    if (WIFSIGNALED(status)) return {std::nullopt, WTERMSIG(status)};
    return {};
}

// posix_spawn's attribute and file-action objects, destroyed on every path.
struct SpawnAttributes {
    posix_spawnattr_t attributes;
    posix_spawn_file_actions_t actions;
    SpawnAttributes() {
        posix_spawnattr_init(&attributes);
        posix_spawn_file_actions_init(&actions);
    }
    ~SpawnAttributes() {
        posix_spawn_file_actions_destroy(&actions);
        posix_spawnattr_destroy(&attributes);
    }
    SpawnAttributes(const SpawnAttributes&) = delete;
    SpawnAttributes& operator=(const SpawnAttributes&) = delete;
};

}  // namespace

Result<ExitStatus> ChildProcess::wait() {
    if (exited_) return *exited_;
    int status = 0;
    while (::waitpid(pid_, &status, 0) < 0) {
        if (errno != EINTR) return Error::from_errno(errno);
    }
    exited_ = decode(status);
    return *exited_;
}

Result<std::optional<ExitStatus>> ChildProcess::try_wait() {
    if (exited_) return std::optional<ExitStatus>(*exited_);
    int status = 0;
    const pid_t result = ::waitpid(pid_, &status, WNOHANG);
    if (result < 0) return Error::from_errno(errno);
    if (result == 0) return std::optional<ExitStatus>();
    exited_ = decode(status);
    return std::optional<ExitStatus>(*exited_);
}

Status ChildProcess::kill(int signal_number) {
    if (exited_) return {};
    if (::kill(pid_, signal_number) != 0) return Error::from_errno(errno);
    return {};
}

Result<ChildProcess> spawn(const std::vector<std::string>& argv, const SpawnOptions& options) {
    if (argv.empty()) return Error("Cannot start a process without a program");
    SpawnAttributes spawn_attributes;

    sigset_t none;
    sigemptyset(&none);
    sigset_t defaults;
    sigemptyset(&defaults);
    sigaddset(&defaults, SIGINT);
    sigaddset(&defaults, SIGPIPE);
    posix_spawnattr_setsigmask(&spawn_attributes.attributes, &none);
    posix_spawnattr_setsigdefault(&spawn_attributes.attributes, &defaults);
    posix_spawnattr_setflags(&spawn_attributes.attributes, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);

    if (options.working_dir) {
        if (const int error = posix_spawn_file_actions_addchdir_np(&spawn_attributes.actions, options.working_dir->c_str()); error != 0) {
            return Error::from_errno(error);
        }
    }
    if (options.output_file) {
        posix_spawn_file_actions_addopen(&spawn_attributes.actions, STDOUT_FILENO, options.output_file->c_str(),
                                         O_WRONLY | O_CREAT | O_TRUNC, 0644);
        posix_spawn_file_actions_adddup2(&spawn_attributes.actions, STDOUT_FILENO, STDERR_FILENO);
    }

    std::vector<char*> args;
    args.reserve(argv.size() + 1);
    for (const auto& arg : argv) args.push_back(const_cast<char*>(arg.c_str()));
    args.push_back(nullptr);

    pid_t pid = 0;
    const int error = argv[0].find('/') == std::string::npos
                          ? posix_spawnp(&pid, args[0], &spawn_attributes.actions, &spawn_attributes.attributes, args.data(), environ)
                          : posix_spawn(&pid, args[0], &spawn_attributes.actions, &spawn_attributes.attributes, args.data(), environ);
    if (error != 0) return Error::from_errno(error);
    return ChildProcess(pid);
}

}  // namespace shared::process
