#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "error/result.hpp"

namespace launcher::launcher {

// Moves `installed` to `backup` and `replacement` to where `installed` was. When the second move
// fails the old copy is moved back before the error is returned, so the program is never missing.
shared::Status swap_in(const std::filesystem::path& installed, const std::filesystem::path& replacement,
                       const std::filesystem::path& backup);

// Replaces the installed copy of the launcher with the one in `archive` (a gzip-compressed tar),
// starts the new executable with `arguments` (the command line after the program itself) and ends
// the process with status 0. The archive is unpacked completely and checked to hold the new
// executable before anything moves. Returns only when it failed.
shared::Error replace_launcher(std::string_view archive, const std::vector<std::string>& arguments);

}  // namespace launcher::launcher
