#include "utils/data_dir_lock.hpp"

#include <fcntl.h>
#include <sys/file.h>

#include <cerrno>
#include <thread>

#include <fmt/format.h>

#include "utils/quote_debug.hpp"

namespace launcher::utils {

namespace {

constexpr std::chrono::milliseconds kRetryStep{50};

}  // namespace

shared::Result<DataDirLock> DataDirLock::acquire(const std::filesystem::path& data_dir, std::chrono::milliseconds wait) {
    DataDirLock lock(data_dir / kDataDirLockName);
    TRY(lock.reacquire(wait));
    return lock;
}

shared::Status DataDirLock::reacquire(std::chrono::milliseconds wait) {
    if (held()) return {};
    // Never truncated or written: the file only carries the lock.
    shared::files::FileDescriptor fd(::open(path_.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0644));
    if (!fd.valid()) {
        return shared::Error::system(fmt::format("Failed to open {}", shared::utils::quote_debug(path_.string())),
                                     std::error_code(errno, std::generic_category()));
    }
    const auto deadline = std::chrono::steady_clock::now() + wait;
    while (::flock(fd.get(), LOCK_EX | LOCK_NB) != 0) {
        if (errno == EINTR) continue;
        if (errno != EWOULDBLOCK) {
            return shared::Error::system(fmt::format("Failed to lock {}", shared::utils::quote_debug(path_.string())),
                                         std::error_code(errno, std::generic_category()));
        }
        if (std::chrono::steady_clock::now() >= deadline) return shared::Error(DataDirLockError::Held);
        std::this_thread::sleep_for(kRetryStep);
    }
    fd_ = std::move(fd);
    return {};
}

}  // namespace launcher::utils
