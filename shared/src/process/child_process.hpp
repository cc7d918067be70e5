#pragma once

#include <sys/types.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "error/result.hpp"

namespace shared::process {

struct SpawnOptions {
    std::optional<std::filesystem::path> working_dir;
    // Standard output and standard error both go to this file (truncated first); otherwise they
    // are inherited.
    std::optional<std::filesystem::path> output_file;
};

// How a child ended: its exit code, or the signal that ended it.
struct ExitStatus {
    std::optional<int> code;
    std::optional<int> signal;
    bool success() const { return code == 0; }
};

// A started child process. It is not killed when the handle goes away (a running game outlives
// the launcher); call wait() or try_wait() to collect it.
class ChildProcess {
public:
    explicit ChildProcess(pid_t pid) : pid_(pid) {}
    pid_t pid() const { return pid_; }

    Result<ExitStatus> wait();
    // The exit status when the child has ended, nothing while it runs.
    Result<std::optional<ExitStatus>> try_wait();
    Status kill(int signal_number);

private:
    pid_t pid_;
    std::optional<ExitStatus> exited_;
};

// Starts argv[0] (looked up on PATH when it holds no "/") with the arguments as given: no shell
// ever sees them. The child starts with no signal blocked and SIGINT and SIGPIPE at their defaults,
// whatever the launcher blocks in its own threads.
Result<ChildProcess> spawn(const std::vector<std::string>& argv, const SpawnOptions& options = {});

}  // namespace shared::process
