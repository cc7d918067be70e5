#pragma once

// A live update's hold on its staging directory: an flock on a file inside it, taken when the
// directory is made and kept for the update's whole life. Launchers on other data directories
// share the installed copy, and so its staging directories; a start clears one as a leftover only
// once it holds that lock itself, so it never clears one that a live update uses.

#include <filesystem>
#include <string_view>

#include "error/result.hpp"
#include "files/file_descriptor.hpp"

namespace launcher::self_update {

enum class StagingLockError {
    Held,         // a live update holds it
    Unsupported,  // the file system cannot lock files, so nobody can tell
    Gone,         // the directory was removed meanwhile
};

constexpr std::string_view error_message(StagingLockError error) {
    switch (error) {
        case StagingLockError::Held: return "An update in progress uses it";
        case StagingLockError::Unsupported: return "Its file system cannot lock files";
        case StagingLockError::Gone: return "It was removed meanwhile";
    }
    return "";
}

// The lock file's name in a staging directory.
inline constexpr std::string_view kStagingLockName = "update.lock";

class StagingLock {
public:
    // Opens (making it when missing) the lock file in `staging_dir` and takes its lock without
    // waiting. Released when the object goes, or when the process ends however it ends.
    static shared::Result<StagingLock> take(const std::filesystem::path& staging_dir);

    // The open file that carries the lock, for handing it to the new copy: one that runs on after
    // the updating launcher died keeps its directory from being cleared as a leftover.
    int descriptor() const { return fd_.get(); }

private:
    explicit StagingLock(shared::files::FileDescriptor fd) : fd_(std::move(fd)) {}

    shared::files::FileDescriptor fd_;
};

}  // namespace launcher::self_update
