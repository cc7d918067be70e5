/*
 * Makes an open, locked file the proof that this launcher owns the data directory. Both ways in
 * end with the same lock call, and the object is built only after it succeeds, so holding one
 * means holding the lock. Adopting falls back to acquiring when the descriptor handed over is
 * unusable.
 */
#include "utils/data_dir_lock.hpp"

#include <cerrno>

#include "build_settings.hpp"
#include "logs/logs.hpp"
#include "files/file_lock.hpp"
#include "utils/quote_debug.hpp"

namespace launcher::utils {

using shared::utils::quote_path;

namespace {

constexpr shared::logs::Target kLog{"launcher::utils"};

// flock, or in a test build the failure LAUNCHER_DATA_DIR_LOCK_ERRNO names.
int try_lock(int fd) {
    // Fails the way flock does, with -1 and errno, so the caller handles an injected failure like
    // a real one; 0 injects nothing.
    if (const auto injected = static_cast<int>(build_settings::data_dir_lock_errno()); injected != 0) {
        errno = injected;
        return -1;
    }
    return shared::files::flock_without_waiting(fd);
}

}  // namespace

shared::Result<DataDirLock> DataDirLock::acquire(const std::filesystem::path& data_dir) {
    const std::filesystem::path path = data_dir / kDataDirLockName;
    shared::files::FileDescriptor fd = TRY(shared::files::open_lock_file(path, 0644));
    TRY(shared::files::lock_exclusively<DataDirLockError>(fd.get(), path, try_lock));
    return DataDirLock(std::move(fd));
}

shared::Result<DataDirLock> DataDirLock::adopt(const std::filesystem::path& data_dir, shared::files::FileDescriptor handed) {
    const std::filesystem::path path = data_dir / kDataDirLockName;
    if (!handed.valid() || !shared::files::is_file_at(handed.get(), path)) {
        // An invalid descriptor takes the same path without a warning.
        if (handed.valid()) kLog.warn("The lock handed to this launcher is not {}: taking the lock anew", quote_path(path));
        return acquire(data_dir);
    }
    // Already held through this very open file: locking it again changes nothing.
    TRY(shared::files::lock_exclusively<DataDirLockError>(handed.get(), path, try_lock));
    return DataDirLock(std::move(handed));
}

}  // namespace launcher::utils
