#pragma once

// Where a walk over the player's files must stop: a directory mounted inside the tree (another
// disk, a bind mount, a tmpfs) belongs to someone else, whatever lies below it.

#include <sys/stat.h>

#include <filesystem>

namespace shared::files {

// Whether the directory `name` in the directory `dir` (or AT_FDCWD and a path), whose lstat is
// `info`, lies on another file system than `device`, or is the root of a mount of its own (a bind
// mount of the same file system).
bool is_other_file_system(int dir, const char* name, const struct stat& info, dev_t device);

// Logs that the walk leaves `path` in place for that reason.
void warn_other_file_system(const std::filesystem::path& path);

}  // namespace shared::files
