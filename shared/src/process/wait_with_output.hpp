#pragma once

#include <chrono>
#include <cstddef>
#include <optional>
#include <stop_token>
#include <string>

#include "error/result.hpp"
#include "process/child_process.hpp"

namespace shared::process {

struct WaitOptions {
    // How long the child may run; without a limit it may run for ever.
    std::optional<std::chrono::milliseconds> time_limit;
    // How much of each piped stream is kept; the rest is read and dropped, so a chatty child
    // never blocks on a full pipe.
    std::size_t max_output_bytes = 64 * 1024;
};

struct WaitOutcome {
    std::optional<ExitStatus> status;  // absent when the child was killed at the time limit
    std::string stdout_bytes;          // what the child wrote to a piped standard output
    std::string stderr_bytes;          // and to a piped standard error

    bool timed_out() const { return !status.has_value(); }
};

// Reads the child's piped streams until they close and waits for the child to end. At the time
// limit, or when `token` stops, the child (its whole group when it leads one) gets SIGKILL and is
// reaped before this returns: a time-out gives an outcome without status, a stop gives
// RuntimeError::Cancelled. Either way no zombie is left behind.
Result<WaitOutcome> wait_with_output(ChildProcess& child, const WaitOptions& options, const std::stop_token& token);

}  // namespace shared::process
