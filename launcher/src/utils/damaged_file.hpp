#pragma once

#include <cstddef>
#include <filesystem>
#include <string>

#include "error/result.hpp"

namespace launcher::utils {

// The most a file the launcher keeps for itself ("config.json", "auth_data.json",
// "local_instances.json") may hold, far above what any of them grows to: more is damage (a link
// to /dev/zero, a runaway write), never something to read into memory.
inline constexpr std::size_t kStoredFileLimit = std::size_t{16} * 1024 * 1024;

// The text of such a file, read without waiting on what stands at its name and within
// kStoredFileLimit (shared::files::read_stored_text: StoredFileError for a FIFO, a device, a
// socket, a file past the limit or bytes that are not UTF-8, the system's error otherwise).
shared::Result<std::string> read_stored_text(const std::filesystem::path& path);

// Whether `error` of read_stored_text says that the file's content is unusable (rather than that
// it could not be read): such a file is damaged.
bool is_unusable_content(const shared::Error& error);

// Moves a file the launcher cannot use out of the way, so that the next save does not replace
// what the user may still want: to a sibling "<name>.damaged-<local time>" (with "-1", "-2", ...
// appended while that name is taken). Returns the new path, or the system's error of the rename.
shared::Result<std::filesystem::path> move_damaged_file_aside(const std::filesystem::path& path);

}  // namespace launcher::utils
