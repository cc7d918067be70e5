#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "error/result.hpp"

namespace launcher::launcher {

enum class ReplaceError {
    UnusableUpdate,  // the unpacked copy cannot serve as the launcher; nothing was moved
    StartFailed,     // the new copy did not start; the old one is back in its place
};

constexpr std::string_view error_message(ReplaceError error) {
    switch (error) {
        case ReplaceError::UnusableUpdate: return "The update holds no usable launcher";
        case ReplaceError::StartFailed: return "The updated launcher did not start";
    }
    return "";
}

// Moves `installed` to `backup` and `replacement` to where `installed` was. When the second move
// fails the first is undone before the error is returned, so the program is never missing.
shared::Status swap_in(const std::filesystem::path& installed, const std::filesystem::path& replacement,
                       const std::filesystem::path& backup);

// Replaces the installed copy of the launcher with the one in `archive` (a gzip-compressed tar),
// starts the new executable with `arguments` (the command line after the program itself) and ends
// the process with status 0. The archive is unpacked completely, and the new executable must be a
// regular file its owner may execute, before anything moves. The old copy waits aside until the
// new one has started and is put back when it does not start (ReplaceError::StartFailed). Returns
// only when it failed.
shared::Error replace_launcher(std::string_view archive, const std::vector<std::string>& arguments);

}  // namespace launcher::launcher
