#include "process/child_process.hpp"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <system_error>
#include <thread>

#include <fmt/format.h>

#include "files/file_io.hpp"
#include "process/environment.hpp"
#include "process/find_executable.hpp"
#include "utils/quote_debug.hpp"

namespace shared::process {

namespace {

using files::FileDescriptor;

ExitStatus decode(int status) {
    if (WIFEXITED(status)) return {WEXITSTATUS(status), std::nullopt};
    if (WIFSIGNALED(status)) return {std::nullopt, WTERMSIG(status)};
    return {};
}

Status check(int error) {
    if (error != 0) return Error::from_errno(error);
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

// Both ends of a pipe, closed on exec so that no other child inherits them by accident.
struct Pipe {
    FileDescriptor read_end;
    FileDescriptor write_end;
};

Result<Pipe> make_pipe() {
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0) return Error::from_errno(errno);
    return Pipe{FileDescriptor(fds[0]), FileDescriptor(fds[1])};
}

// What the parent holds for one redirected stream: open at least until the child has started.
struct Redirection {
    std::optional<Pipe> pipe;  // the parent keeps its reading end
    FileDescriptor file;       // an output file, made by the parent
};

// Adds the file actions that put one output stream in place; what it opens is left in `opened`.
Status redirect_output(posix_spawn_file_actions_t& actions, int target, const Output& output, Redirection& opened) {
    switch (output.kind()) {
        case Output::Kind::Inherit:
            return {};
        case Output::Kind::Null:
            return check(posix_spawn_file_actions_addopen(&actions, target, "/dev/null", O_WRONLY, 0));
        case Output::Kind::File: {
            // Made here rather than by the child, so that a link left at the name is replaced, never
            // written through, and a failure names the file.
            auto created = files::create_fresh_file(output.path(), output.mode());
            if (!created) {
                return Error(fmt::format("Failed to create {}", utils::quote_debug(output.path().native())))
                    .caused_by(std::move(created).error());
            }
            opened.file = std::move(created).value();
            return check(posix_spawn_file_actions_adddup2(&actions, opened.file.get(), target));
        }
        case Output::Kind::Pipe: {
            opened.pipe = TRY(make_pipe());
            return check(posix_spawn_file_actions_adddup2(&actions, opened.pipe->write_end.get(), target));
        }
        case Output::Kind::Stdout:
            if (target == STDOUT_FILENO) return Error("Standard output cannot be redirected to itself");
            return check(posix_spawn_file_actions_adddup2(&actions, STDOUT_FILENO, target));
    }
    return {};
}

Result<std::string> resolve_program(const std::string& program) {
    if (program.find('/') != std::string::npos) return absolute_program(program);
    if (auto found = find_executable(program)) return found->string();
    return Error::system(fmt::format("Cannot find {} on PATH", utils::quote_debug(program)),
                         std::make_error_code(std::errc::no_such_file_or_directory));
}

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
    pid_t result = 0;
    do {
        result = ::waitpid(pid_, &status, WNOHANG);
    } while (result < 0 && errno == EINTR);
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

Status ChildProcess::kill_group(int signal_number) {
    if (!own_group_) return Error("The process does not lead a process group of its own");
    // The group keeps the leader's pid as its id while any member lives, so the id cannot name
    // another group yet.
    if (::kill(-pid_, signal_number) != 0 && errno != ESRCH) return Error::from_errno(errno);
    return {};
}

Result<ChildProcess> spawn(const std::vector<std::string>& argv, const SpawnOptions& options) {
    if (argv.empty()) return Error("Cannot start a process without a program");
    const std::string program = TRY(resolve_program(argv[0]));
    SpawnAttributes spawn_attributes;
    posix_spawnattr_t& attributes = spawn_attributes.attributes;
    posix_spawn_file_actions_t& actions = spawn_attributes.actions;

    sigset_t none;
    sigemptyset(&none);
    sigset_t defaults;
    sigemptyset(&defaults);
    sigaddset(&defaults, SIGINT);
    sigaddset(&defaults, SIGPIPE);
    posix_spawnattr_setsigmask(&attributes, &none);
    posix_spawnattr_setsigdefault(&attributes, &defaults);
    short flags = POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF;
    if (options.new_process_group) {
        flags |= POSIX_SPAWN_SETPGROUP;
        posix_spawnattr_setpgroup(&attributes, 0);
    }
#if defined(__APPLE__)
    if (options.close_other_descriptors) flags |= POSIX_SPAWN_CLOEXEC_DEFAULT;
#endif
    posix_spawnattr_setflags(&attributes, flags);

    if (options.stdin_from == Input::Null) TRY(check(posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0)));
    Redirection stdout_opened;
    Redirection stderr_opened;
    TRY(redirect_output(actions, STDOUT_FILENO, options.stdout_to, stdout_opened));
    TRY(redirect_output(actions, STDERR_FILENO, options.stderr_to, stderr_opened));
#if !defined(__APPLE__)
    // After the redirections, so the pipes' original descriptors go too.
    if (options.close_other_descriptors) TRY(check(posix_spawn_file_actions_addclosefrom_np(&actions, STDERR_FILENO + 1)));
#endif
    // Last, after every redirection: output files are the parent's paths, opened by the parent.
    TRY(check(posix_spawn_file_actions_addchdir_np(&actions, options.working_dir.c_str())));

    std::vector<char*> args;
    args.reserve(argv.size() + 1);
    for (const auto& arg : argv) args.push_back(const_cast<char*>(arg.c_str()));
    args.push_back(nullptr);
    std::vector<char*> environment = environment_with(options.extra_environment);

    // A program written a moment ago (an unpacked runtime, a script) can be busy: a child that
    // another thread is starting holds copies of every open descriptor until its own exec, the
    // writer's among them, and exec refuses a file open for writing with ETXTBSY. That window
    // lasts microseconds, so wait it out a few times before giving up.
    constexpr int kBusyRetries = 8;
    pid_t pid = 0;
    int result = 0;
    for (int attempt = 0;; ++attempt) {
        result = posix_spawn(&pid, program.c_str(), &actions, &attributes, args.data(), environment.data());
        if (result != ETXTBSY || attempt == kBusyRetries) break;
        std::this_thread::sleep_for(std::chrono::milliseconds(5) * (attempt + 1));
    }
    TRY(check(result));
    return ChildProcess(pid, options.new_process_group,
                        stdout_opened.pipe ? std::move(stdout_opened.pipe->read_end) : FileDescriptor(),
                        stderr_opened.pipe ? std::move(stderr_opened.pipe->read_end) : FileDescriptor());
}

}  // namespace shared::process
