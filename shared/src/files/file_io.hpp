#pragma once

#include <sys/types.h>

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "error/result.hpp"
#include "files/file_descriptor.hpp"

namespace shared::files {

// Replaces `path` with `data` atomically: the data goes to a new sibling file, is flushed to disk,
// and the sibling is renamed over the target. A crash or a full disk leaves either the old file
// or the new one, never a truncated one. New files get `mode`, reduced by the file-creation mask.
Status write_file_atomically(const std::filesystem::path& path, std::string_view data, mode_t mode = 0666);

// Replaces `to` atomically with a copy of the file `from` (links followed), keeping its
// permission bits: a failed copy leaves `to` as it was.
Status copy_file_atomically(const std::filesystem::path& from, const std::filesystem::path& to);

// The two functions above fill a sibling ".<file name>.<12 hexadecimal digits>.tmp" first; a
// kill before its rename leaves it. For such a name, the file name it was written for; none for
// any other name.
std::optional<std::string_view> atomic_write_target(std::string_view name);

// Removes what interrupted atomic writes of `path` left beside it: the regular files in its
// directory whose atomic_write_target is its file name. Nothing else there is touched; a missing
// directory removes nothing. Only for a file that no one writes meanwhile. What it removed.
Result<std::vector<std::filesystem::path>> remove_atomic_write_leftovers(const std::filesystem::path& path);

// Opens a new, empty file at `path` for writing (close-on-exec; `mode` less the umask). Whatever
// stands at that name (an old file, or a link left there, which is never followed) is removed
// first, and the file is created exclusively without following a link, so a link put back in
// between makes it fail instead of writing where the link points. A directory at that name fails
// with the system's error (EISDIR). Errors are the system's error alone.
Result<FileDescriptor> create_fresh_file(const std::filesystem::path& path, mode_t mode = 0666);

// Writes all of `data` to the open file `fd`, retrying short and interrupted writes.
Status write_all(int fd, std::string_view data);

// The whole file as bytes.
Result<std::string> read_file(const std::filesystem::path& path);

// Why a stored file cannot be read whole, or as text.
enum class StoredFileError { NotRegularFile, TooLarge, NotText };

constexpr std::string_view error_message(StoredFileError error) {
    switch (error) {
        case StoredFileError::NotRegularFile: return "not a regular file";
        case StoredFileError::TooLarge: return "larger than a stored file may be";
        case StoredFileError::NotText: return "stream did not contain valid UTF-8";
    }
    return "";
}

// A file the program keeps for itself (its configuration, its lists) as bytes, read so that what
// stands at its name can neither hang nor exhaust the program: only a regular file is read (a
// link is followed to it), and a FIFO, a device or a socket fails with NotRegularFile without
// waiting for a peer. What stands at the name is looked at before it is opened, so a device
// found there is not opened; one put there between that look and the open is opened without
// waiting (non-blocking, never as a controlling terminal), then refused. More than `limit`
// bytes fail with TooLarge. A directory fails with the system's error (EISDIR), any other failure with the
// system's error alone.
Result<std::string> read_stored_file(const std::filesystem::path& path, std::size_t limit);

// The same, as UTF-8 text; other bytes fail with StoredFileError::NotText.
Result<std::string> read_stored_text(const std::filesystem::path& path, std::size_t limit);

// The whole file as UTF-8 text; other bytes fail with StoredFileError::NotText.
Result<std::string> read_text_file(const std::filesystem::path& path);

}  // namespace shared::files
