#pragma once

#include <sys/types.h>

#include <filesystem>
#include <string>
#include <string_view>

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

// The whole file as UTF-8 text; other bytes fail with "stream did not contain valid UTF-8".
Result<std::string> read_text_file(const std::filesystem::path& path);

}  // namespace shared::files
