#pragma once

// Advisory locks (flock) on the data directory's lock file and on the mark of each staging
// directory. The lock belongs to the open file, so the system drops it when every process holding
// that open file has closed it or ended, however it ended.

#include <sys/types.h>

#include <cerrno>
#include <filesystem>
#include <system_error>

#include <fmt/format.h>

#include "error/result.hpp"
#include "files/file_descriptor.hpp"
#include "utils/quote_debug.hpp"

namespace shared::files {

// Opens the lock file at `path` for reading and writing, made with `mode` when missing, never
// through a link; closed on exec.
Result<FileDescriptor> open_lock_file(const std::filesystem::path& path, mode_t mode);

// flock(fd, LOCK_EX | LOCK_NB).
int flock_without_waiting(int fd);

// Whether the error of a lock means that the file system cannot lock at all (ENOLCK, EOPNOTSUPP).
bool locks_unsupported(int error);

// Whether the open file `fd` is the regular file named `path` (a link there is not).
bool is_file_at(int fd, const std::filesystem::path& path);

// Takes an exclusive lock on `fd` (the file at `path`) without waiting, through `attempt`, retried
// when interrupted. Fails with E::Held while another open file holds it, with E::Unsupported (the
// system's error beneath) where the file system cannot lock at all, else with the system's error.
template <class E>
Status lock_exclusively(int fd, const std::filesystem::path& path, int (*attempt)(int) = &flock_without_waiting) {
    int result = 0;
    do {
        result = attempt(fd);
    } while (result != 0 && errno == EINTR);
    if (result == 0) return {};
    const int error = errno;
    if (error == EWOULDBLOCK) return Error(E::Held);
    Error failure = Error::system(fmt::format("Failed to lock {}", utils::quote_path(path)),
                                                  std::error_code(error, std::generic_category()));
    if (locks_unsupported(error)) return Error(E::Unsupported).caused_by(std::move(failure));
    return failure;
}

}  // namespace shared::files
