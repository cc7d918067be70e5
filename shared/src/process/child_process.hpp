#pragma once

#include <sys/types.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "error/result.hpp"
#include "files/file_descriptor.hpp"

namespace shared::process {

// Where a child's standard input comes from.
enum class Input { Inherit, Null };

// Where one of a child's output streams goes.
class Output {
public:
    enum class Kind { Inherit, Null, Pipe, File, Stdout };

    static Output inherit() { return Output(Kind::Inherit); }
    static Output null() { return Output(Kind::Null); }
    // A pipe whose reading end the parent gets from ChildProcess.
    static Output pipe() { return Output(Kind::Pipe); }
    // A new file at `path` (whatever stood there is removed first, a link never followed), with
    // `mode` less the umask.
    static Output file(std::filesystem::path path, mode_t mode = 0666) { return Output(Kind::File, std::move(path), mode); }
    // For standard error only: wherever standard output goes (one shared file position).
    static Output to_stdout() { return Output(Kind::Stdout); }

    Kind kind() const { return kind_; }
    const std::filesystem::path& path() const { return path_; }
    mode_t mode() const { return mode_; }

private:
    explicit Output(Kind kind, std::filesystem::path path = {}, mode_t mode = 0) : kind_(kind), path_(std::move(path)), mode_(mode) {}
    Kind kind_;
    std::filesystem::path path_;
    mode_t mode_;
};

struct SpawnOptions {
    // The child's working directory: never the launcher's own, which may have gone meanwhile (a
    // self-update removes the directory the launcher was started from), so the root, which always
    // exists, unless the caller names a directory of its choosing. Relative paths of the program
    // and of output files are taken against the launcher's working directory, not this one.
    std::filesystem::path working_dir = "/";
    Input stdin_from = Input::Inherit;
    Output stdout_to = Output::inherit();
    Output stderr_to = Output::inherit();
    // The child leads a process group of its own, so kill_group reaches everything it starts.
    bool new_process_group = false;
    // Only descriptors 0 to 2 reach the child: a program that outlives the launcher must not keep
    // its log, sockets or pipes open.
    bool close_other_descriptors = true;
    // "NAME=value" entries the child gets besides the launcher's environment (replacing entries
    // of the same name).
    std::vector<std::string> extra_environment;
};

// How a child ended: its exit code, or the signal that ended it.
struct ExitStatus {
    std::optional<int> code;
    std::optional<int> signal;
    bool success() const { return code == 0; }
};

// A started child process. It is not killed when the handle goes away (a running game outlives
// the launcher); call wait() or try_wait() to collect it. Only this child's own pid is ever
// waited for, so other handles keep their exit statuses. The handle owns the reading ends of the
// child's piped streams.
class ChildProcess {
public:
    ChildProcess(pid_t pid, bool own_group, files::FileDescriptor stdout_pipe, files::FileDescriptor stderr_pipe)
        : pid_(pid), own_group_(own_group), stdout_pipe_(std::move(stdout_pipe)), stderr_pipe_(std::move(stderr_pipe)) {}
    ChildProcess(ChildProcess&&) noexcept = default;
    ChildProcess& operator=(ChildProcess&&) noexcept = default;

    pid_t pid() const { return pid_; }
    bool leads_own_group() const { return own_group_; }

    Result<ExitStatus> wait();
    // The exit status when the child has ended, nothing while it runs.
    Result<std::optional<ExitStatus>> try_wait();
    // Signals the child; once it has been reaped there is nothing left to signal (its pid may
    // belong to another process by then) and this does nothing.
    Status kill(int signal_number);
    // Signals every process of the child's group, also those left after the child itself ended.
    // Only for a child started with new_process_group; a group with nobody left is success.
    Status kill_group(int signal_number);

    // The reading ends of piped streams; invalid for streams that are not piped.
    files::FileDescriptor& stdout_pipe() { return stdout_pipe_; }
    files::FileDescriptor& stderr_pipe() { return stderr_pipe_; }

private:
    pid_t pid_;
    bool own_group_ = false;
    files::FileDescriptor stdout_pipe_;
    files::FileDescriptor stderr_pipe_;
    std::optional<ExitStatus> exited_;
};

// Starts argv[0] with the arguments as given: no shell ever sees them. A program named without
// "/" is looked up along PATH (find_executable), never in the working directory. The child starts
// in SpawnOptions::working_dir with no signal blocked and SIGINT and SIGPIPE at their defaults,
// whatever the launcher blocks in its own threads, and with the launcher's environment.
Result<ChildProcess> spawn(const std::vector<std::string>& argv, const SpawnOptions& options = {});

}  // namespace shared::process
