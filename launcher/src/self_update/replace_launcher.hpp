#pragma once

// The replacement of the installed copy by the one a self-update downloaded. The new copy is
// started from its staging directory and takes the installed copy's place only once it has shown
// its first frame, so that the install path holds, at every moment, either the old copy or one
// that has shown its window; whichever process is killed when, the player keeps a launcher that
// starts.

#include <chrono>
#include <filesystem>
#include <functional>
#include <stop_token>
#include <string>
#include <string_view>
#include <vector>

#include "error/result.hpp"
#include "platform/platform.hpp"
#include "utils/data_dir_lock.hpp"

namespace launcher::self_update {

enum class ReplaceError {
    UnusableUpdate,    // the unpacked copy cannot serve as the launcher; nothing was started
    StartFailed,       // the new copy did not show that it works; it was ended and nothing moved
};

constexpr std::string_view error_message(ReplaceError error) {
    switch (error) {
        case ReplaceError::UnusableUpdate: return "The update holds no usable launcher";
        case ReplaceError::StartFailed: return "The updated launcher did not start";
    }
    return "";
}

// The steps of a replacement, in order.
enum class ReplaceStep { Staged, Started, Confirmed, Installed };

// The step's name, as test builds accept it in LAUNCHER_UPDATE_STOP_AT ("staged", "installed").
std::string_view replace_step_name(ReplaceStep step);

struct ReplaceOptions {
    // The running executable, inside the installed copy; empty: this process's own.
    std::filesystem::path executable;
    // How long the new copy has to show its first frame.
    std::chrono::milliseconds start_limit{30'000};
    // The data directory's lock, handed to the new copy (-1: the launcher runs without one).
    int lock_descriptor = -1;
    // Called after each step.
    std::function<void(ReplaceStep)> after_step;

    // This build's limit (a test build's environment may set it, LAUNCHER_UPDATE_START_LIMIT_MS,
    // and name a step after which the process kills itself, LAUNCHER_UPDATE_STOP_AT) and the
    // lock, when there is one.
    static ReplaceOptions for_this_build(const utils::DataDirLock* data_dir_lock);
};

// What the replacement would replace, checked before anything is downloaded: the installed copy
// around the running executable ("Invalid bundle directory: ..." where there is none), which must
// hold nothing but the launcher's own files (check_only_own_files: OwnFilesError::ForeignEntry).
shared::Result<shared::platform::UpdateLayout> check_replaceable(const ReplaceOptions& options);

// In named steps, once check_replaceable has passed: the archive (a gzip-compressed tar) is
// unpacked whole into a staging directory of this update's own and the new copy checked
// (ReplaceError::UnusableUpdate), and the list of what it holds written into it; the archive's
// bytes are released then. The new copy's executable
// is started from there with `arguments` (the command line after the program itself), handed the
// data directory's lock and bound to this thread. It works in the directory that, once it has
// taken the installed copy's place, stands where this process's working directory stands (the
// one it will remove may be that), and takes the relative paths of the configuration against
// that path (or in the root, where it could not enter that directory). Once it has shown its first
// frame, and the installed copy still holds nothing but the launcher's own files, it takes the
// installed copy's place in one step, and the staging directory (now holding the old copy) goes.
// On success the new copy runs on and holds the lock: the caller ends this process. A new copy
// that ends first, says something else or says nothing within the limit, and any failure or
// cancellation (`token`) while it runs, ends it before anything moves (ReplaceError::StartFailed
// for the new copy's own failures); the staging directory goes and this process keeps the lock.
shared::Status replace_launcher(std::string archive, const std::vector<std::string>& arguments, const ReplaceOptions& options,
                                const std::stop_token& token);

}  // namespace launcher::self_update
