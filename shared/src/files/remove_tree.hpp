#pragma once

#include <filesystem>

#include "error/result.hpp"

namespace shared::files {

// Removes whatever stands at `path`: a file, a link (itself, never what it points to), or a
// directory with everything below it; nothing there is success. The trees the launcher removes
// are its own (update staging and backups, Java staging, deleted instances) and may hold
// directories their archive made read-only, so each directory is first opened to its owner (read,
// write, search) before its entries go; links are never followed. A failure names the entry that
// could not be removed beneath the tree's path. Trailing separators are dropped, so "link/" removes
// the link, not its target's contents. Like `rm --one-file-system`, it never descends into a
// directory mounted inside the tree (another device, or a mount's root): that directory and the
// ones above it stay, with a warning in the log, and the rest is removed. A tree whose own path is
// such a mount stays whole, with the warning.
Status remove_file_or_dir(const std::filesystem::path& path);

}  // namespace shared::files
