#pragma once

#include <chrono>
#include <filesystem>
#include <string_view>

#include "error/result.hpp"
#include "files/file_descriptor.hpp"

namespace launcher::utils {

enum class DataDirLockError {
    Held,  // another launcher holds the lock
};

constexpr std::string_view error_message(DataDirLockError error) {
    switch (error) {
        case DataDirLockError::Held: return "Another launcher is already running on this data directory";
    }
    return "";
}

// The lock file's name in the data directory.
inline constexpr std::string_view kDataDirLockName = "launcher.lock";

// One launcher per data directory: an advisory lock (flock) on "launcher.lock" there, held for as
// long as the object lives. The system drops it when the process ends, however it ends, so a crash
// never leaves the directory locked. The lock is not inherited by programs the launcher starts.
class DataDirLock {
public:
    // Takes the lock, trying again for up to `wait` while another launcher holds it (the copy
    // started by a self-update waits for the old one to let go). DataDirLockError::Held when it
    // stays held.
    static shared::Result<DataDirLock> acquire(const std::filesystem::path& data_dir,
                                               std::chrono::milliseconds wait = std::chrono::milliseconds(0));

    DataDirLock(DataDirLock&&) noexcept = default;
    DataDirLock& operator=(DataDirLock&&) noexcept = default;

    // Lets go before the object ends: the self-update releases it before it starts the new copy.
    void release() { fd_.close(); }
    // Takes it again after release(), as acquire does.
    shared::Status reacquire(std::chrono::milliseconds wait);
    bool held() const { return fd_.valid(); }

private:
    explicit DataDirLock(std::filesystem::path path) : path_(std::move(path)) {}

    std::filesystem::path path_;
    shared::files::FileDescriptor fd_;
};

}  // namespace launcher::utils
