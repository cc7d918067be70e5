#pragma once

#include <filesystem>

#include "error/result.hpp"

namespace shared::archive {

// Unpacks the ZIP archive at `archive_path` into `dir`, entry by entry in archive order, by these
// rules:
// - a name holding a NUL byte, an absolute name and one that climbs above `dir` ("../x",
//   "a/../../x") are skipped; "." steps are dropped and ".." steps resolved, so "a/../b" is "b";
//   libarchive reads a backslash in a name as "/";
// - a name ending in "/" is a directory, created with its parents;
// - an entry whose Unix mode marks a symbolic link, a pipe, a device or a socket is skipped;
// - every other entry becomes a regular file with the entry's content, replacing what is there.
// Stored permissions are not applied: files get 0666 and directories 0777, less the umask.
// Nothing is removed first. The entries are written relative to directory descriptors, so nothing
// is written through a symbolic link already on disk: a link that stands where a file goes is
// replaced, and a link (or a file) on the way to one fails the unpacking.
// The first failure (the archive cannot be opened or read, an entry is encrypted or damaged, a
// file or directory cannot be written, the archive is past kNativesUnpackLimits, its entries
// counted whether skipped or not) ends it; what was unpacked stays.
Status extract_zip(const std::filesystem::path& archive_path, const std::filesystem::path& dir);

}  // namespace shared::archive
