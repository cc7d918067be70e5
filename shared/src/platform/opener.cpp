/*
 * Launches an opener program and returns at once, leaving a detached thread to wait for the child
 * and log a bad end. Only a failed spawn reaches the caller; later failures appear in the log
 * alone.
 */
#include "platform/opener.hpp"

#include <thread>

#include "logs/logs.hpp"
#include "process/child_process.hpp"
#include "utils/quote_debug.hpp"

namespace shared::platform {

namespace {

constexpr logs::Target kLog{"shared::platform"};

// How an opener that did not succeed ended, for the log.
std::string describe_end(const Result<process::ExitStatus>& end) {
    if (!end) return end.error().full_description();
    if (end->signal) return fmt::format("ended by signal {}", *end->signal);
    return fmt::format("exited with code {}", end->code.value_or(-1));
}

}  // namespace

Status start_opener(std::string program, std::string_view target) {
    auto child = TRY(process::spawn({program, std::string(target)}));
    // The thread outlives this call, so it owns the child, the program name and a copy of
    // `target`, whose view may be gone by then.
    std::thread([child = std::move(child), program = std::move(program), target = std::string(target)]() mutable {
        const Result<process::ExitStatus> end = child.wait();
        if (end && end->success()) return;
        kLog.error("Error opening {} with {}: {}", utils::quote_debug(target), program, describe_end(end));
    }).detach();
    return {};
}

}  // namespace shared::platform
