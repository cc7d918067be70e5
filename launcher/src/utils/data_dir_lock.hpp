#pragma once

#include <filesystem>
#include <string_view>

#include "error/result.hpp"
#include "files/file_descriptor.hpp"

namespace launcher::utils {

enum class DataDirLockError {
    Held,         // another launcher holds the lock
    Unsupported,  // the file system cannot lock at all (ENOLCK, EOPNOTSUPP): the launcher runs without the lock
};

constexpr std::string_view error_message(DataDirLockError error) {
    switch (error) {
        case DataDirLockError::Held: return "Another launcher is already running on this data directory";
        case DataDirLockError::Unsupported: return "The data directory's file system cannot lock files";
    }
    return "";
}

// The lock file's name in the data directory.
inline constexpr std::string_view kDataDirLockName = "launcher.lock";

// One launcher per data directory: an advisory lock (flock) on "launcher.lock" there, held for as
// long as the object lives. The lock belongs to the open file, not to the process: the system
// drops it when every process that holds that open file has ended or closed it, however it ended,
// so a crash never leaves the directory locked. The descriptor is closed on exec: only a
// self-update hands it on, on purpose.
class DataDirLock {
public:
    // Takes the lock; DataDirLockError::Held while another launcher holds it.
    static shared::Result<DataDirLock> acquire(const std::filesystem::path& data_dir);

    // Takes over the lock that the launcher which started this one handed it (the same open file,
    // so already held: nothing waits for that launcher to end). A descriptor of any other file is
    // dropped with a warning and the lock taken as acquire takes it.
    static shared::Result<DataDirLock> adopt(const std::filesystem::path& data_dir, shared::files::FileDescriptor handed);

    DataDirLock(DataDirLock&&) noexcept = default;
    DataDirLock& operator=(DataDirLock&&) noexcept = default;

    // The open file that carries the lock, for handing it to a new copy of the launcher.
    int descriptor() const { return fd_.get(); }

private:
    explicit DataDirLock(shared::files::FileDescriptor fd) : fd_(std::move(fd)) {}

    shared::files::FileDescriptor fd_;
};

}  // namespace launcher::utils
