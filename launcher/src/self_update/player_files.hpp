#pragma once

// What an update must never move: the player's directories. The update replaces the installed
// copy's directory as a whole, so it refuses an installed copy that is one of them, holds one or
// lies inside one.

#include <filesystem>
#include <string_view>
#include <vector>

#include "config/runtime_config.hpp"
#include "error/result.hpp"

namespace launcher::self_update {

// One of the player's directories, and what it is ("data directory").
struct PlayerDir {
    std::string_view kind;
    std::filesystem::path path;
};

// The data directory and, where "config.json" moves them elsewhere, the launcher directory and
// the assets directory.
std::vector<PlayerDir> player_dirs(const std::filesystem::path& data_dir, const config::Config& config);

// `path` with every link resolved as far as it exists, absolute, without a trailing separator.
std::filesystem::path real_path(const std::filesystem::path& path);

// Whether `inner` is `outer` or lies below it, the paths compared as they are, component by
// component.
bool lies_within(const std::filesystem::path& inner, const std::filesystem::path& outer);

// Fails with ReplaceError::HoldsPlayerFiles, saying why and what the player can do, when the
// installed copy and one of `dirs` are the same directory or one lies inside the other, their
// paths compared with every link resolved.
shared::Status check_apart_from_player_files(const std::filesystem::path& installed, const std::vector<PlayerDir>& dirs);

}  // namespace launcher::self_update
