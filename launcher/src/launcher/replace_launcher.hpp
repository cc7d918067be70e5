#pragma once

#include <chrono>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "error/result.hpp"
#include "utils/data_dir_lock.hpp"

namespace launcher::launcher {

enum class ReplaceError {
    UnusableUpdate,  // the unpacked copy cannot serve as the launcher; nothing was moved
    StartFailed,     // the new copy did not show that it works; the old one is back in its place
};

constexpr std::string_view error_message(ReplaceError error) {
    switch (error) {
        case ReplaceError::UnusableUpdate: return "The update holds no usable launcher";
        case ReplaceError::StartFailed: return "The updated launcher did not start";
    }
    return "";
}

// The steps of a replacement, in order; `SwappedBack` only when the new copy failed.
enum class SwapStep { Staged, Recorded, Exchanged, Started, Confirmed, SwappedBack };

// The step's name as test builds accept it in LAUNCHER_UPDATE_STOP_AT ("staged", "swapped-back").
std::string_view swap_step_name(SwapStep step);

struct ReplaceOptions {
    // How long the new copy has to show its first frame.
    std::chrono::milliseconds start_limit{30'000};
    // Released before the new copy starts (it takes the lock itself) and taken back when it failed.
    utils::DataDirLock* data_dir_lock = nullptr;
    // Called after each step (tests).
    std::function<void(SwapStep)> after_step;

    // This build's limit; in a test build the environment may set it (LAUNCHER_UPDATE_START_LIMIT_MS)
    // and name a step after which the process kills itself (LAUNCHER_UPDATE_STOP_AT).
    static ReplaceOptions for_this_build(utils::DataDirLock* data_dir_lock);
};

// How long a copy started by a self-update waits for the old one to let go of the data directory.
inline constexpr std::chrono::milliseconds kRestartLockWait{10'000};

// Replaces the installed copy of the launcher with the one in `archive` (a gzip-compressed tar),
// starts the new executable with `arguments` (the command line after the program itself) and ends
// the process with status 0 once the new copy has shown its first frame. The archive is unpacked
// completely into a staging directory of this update's own, and the new executable must be a
// regular file its owner may execute, before anything moves; the two copies then trade places in
// one step. The old copy waits in the staging directory until the new one says that it works; a
// new copy that ends first, or says nothing within the limit (it is then ended), is exchanged back
// out (ReplaceError::StartFailed) and its staging directory removed. Returns only when it failed.
shared::Error replace_launcher(std::string_view archive, const std::vector<std::string>& arguments, const ReplaceOptions& options);

}  // namespace launcher::launcher
