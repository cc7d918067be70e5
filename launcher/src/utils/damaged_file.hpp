#pragma once

#include <filesystem>

#include "error/result.hpp"

namespace launcher::utils {

// Moves a file the launcher cannot use out of the way, so that the next save does not replace
// what the user may still want: to a sibling "<name>.damaged-<local time>" (with "-1", "-2", ...
// appended while that name is taken). Returns the new path, or the system's error of the rename.
shared::Result<std::filesystem::path> move_damaged_file_aside(const std::filesystem::path& path);

}  // namespace launcher::utils
