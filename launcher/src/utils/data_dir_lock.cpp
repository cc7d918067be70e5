#include "utils/data_dir_lock.hpp"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>

#include <cerrno>

#include <fmt/format.h>

#include "build_settings.hpp"
#include "logs/logs.hpp"
#include "utils/quote_debug.hpp"

namespace launcher::utils {

using shared::utils::quote_path;

namespace {

constexpr shared::logs::Target kLog{"launcher::utils"};

// flock, or in a test build the failure LAUNCHER_DATA_DIR_LOCK_ERRNO names.
int try_lock(int fd) {
    if (const auto injected = static_cast<int>(build_settings::data_dir_lock_errno()); injected != 0) {
        errno = injected;
        return -1;
    }
    return ::flock(fd, LOCK_EX | LOCK_NB);
}

shared::Status lock(int fd, const std::filesystem::path& path) {
    int result = 0;
    do {
        result = try_lock(fd);
    } while (result != 0 && errno == EINTR);
    if (result == 0) return {};
    const int error = errno;
    if (error == EWOULDBLOCK) return shared::Error(DataDirLockError::Held);
    shared::Error failure =
        shared::Error::system(fmt::format("Failed to lock {}", quote_path(path)), std::error_code(error, std::generic_category()));
    if (error == ENOLCK || error == EOPNOTSUPP || error == ENOTSUP) return shared::Error(DataDirLockError::Unsupported).caused_by(std::move(failure));
    return failure;
}

bool same_file(int fd, const std::filesystem::path& path) {
    struct stat handed {};
    struct stat named {};
    return ::fstat(fd, &handed) == 0 && ::lstat(path.c_str(), &named) == 0 && S_ISREG(named.st_mode) &&
           handed.st_dev == named.st_dev && handed.st_ino == named.st_ino;
}

}  // namespace

shared::Result<DataDirLock> DataDirLock::acquire(const std::filesystem::path& data_dir) {
    const std::filesystem::path path = data_dir / kDataDirLockName;
    // Never truncated or written: the file only carries the lock.
    shared::files::FileDescriptor fd(::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0644));
    if (!fd.valid()) {
        return shared::Error::system(fmt::format("Failed to open {}", quote_path(path)), std::error_code(errno, std::generic_category()));
    }
    TRY(lock(fd.get(), path));
    return DataDirLock(std::move(fd));
}

shared::Result<DataDirLock> DataDirLock::adopt(const std::filesystem::path& data_dir, shared::files::FileDescriptor handed) {
    const std::filesystem::path path = data_dir / kDataDirLockName;
    if (!handed.valid() || !same_file(handed.get(), path)) {
        if (handed.valid()) kLog.warn("The lock handed to this launcher is not {}: taking the lock anew", quote_path(path));
        return acquire(data_dir);
    }
    // Already held through this very open file: locking it again changes nothing.
    TRY(lock(handed.get(), path));
    return DataDirLock(std::move(handed));
}

}  // namespace launcher::utils
