#include "self_update/staging_lock.hpp"

#include <cerrno>

#include "files/file_lock.hpp"

namespace launcher::self_update {

shared::Result<StagingLock> StagingLock::take(const std::filesystem::path& staging_dir) {
    const std::filesystem::path path = staging_dir / kStagingLockName;
    auto fd = shared::files::open_lock_file(path, 0600);
    if (!fd.ok()) {
        if (fd.error().system_code() == std::error_code(ENOENT, std::generic_category())) return shared::Error(StagingLockError::Gone);
        return std::move(fd).error();
    }
    TRY(shared::files::lock_exclusively<StagingLockError>(fd->get(), path));
    // A clean-up that held the lock before us has removed the directory with the file in it.
    if (!shared::files::is_file_at(fd->get(), path)) return shared::Error(StagingLockError::Gone);
    return StagingLock(std::move(fd).value());
}

}  // namespace launcher::self_update
