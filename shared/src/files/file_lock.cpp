/*
 * Opens lock files and supplies the lock attempt and error test that lock_exclusively uses, plus a
 * check that a name still means the open file.
 */
#include "files/file_lock.hpp"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>

namespace shared::files {

Result<FileDescriptor> open_lock_file(const std::filesystem::path& path, mode_t mode) {
    FileDescriptor fd(::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, mode));
    if (!fd.valid()) {
        return Error::system(fmt::format("Failed to open {}", utils::quote_path(path)),
                                     std::error_code(errno, std::generic_category()));
    }
    return fd;
}

int flock_without_waiting(int fd) { return ::flock(fd, LOCK_EX | LOCK_NB); }

bool locks_unsupported(int error) { return error == ENOLCK || error == EOPNOTSUPP || error == ENOTSUP; }

bool is_file_at(int fd, const std::filesystem::path& path) {
    struct stat open {};
    struct stat named {};
    // A file unlinked or replaced after opening keeps its own inode, so a lock on it no longer
    // guards what the name now shows.
    return ::fstat(fd, &open) == 0 && ::lstat(path.c_str(), &named) == 0 && S_ISREG(named.st_mode) && open.st_dev == named.st_dev &&
           open.st_ino == named.st_ino;
}

}  // namespace shared::files
