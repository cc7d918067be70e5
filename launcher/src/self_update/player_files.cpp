/*
 * Compares the launcher's directory with each of the player's directories and refuses on the first
 * overlap, in either direction. Both sides go through real_path first, because lies_within
 * compares components as written and would miss an overlap hidden behind a link or "..".
 */
#include "self_update/player_files.hpp"

#include <algorithm>

#include <fmt/format.h>

#include "self_update/replace_launcher.hpp"
#include "utils/quote_debug.hpp"

namespace launcher::self_update {

namespace fs = std::filesystem;
using shared::utils::quote_path;

fs::path real_path(const fs::path& path) {
    std::error_code ec;
    fs::path real = fs::weakly_canonical(path, ec);
    if (ec) real = fs::absolute(path, ec);
    real = real.lexically_normal();
    // A trailing separator would add an empty last component and break the comparisons: "/srv/mc/"
    // becomes "/srv/mc". The root has no relative path and stays "/".
    if (!real.has_filename() && real.has_relative_path()) real = real.parent_path();
    return real;
}

bool lies_within(const fs::path& inner, const fs::path& outer) {
    // True when `outer` runs out before a difference appears. "/a/b/c" lies within "/a/b", but
    // "/a/bc" does not, since "bc" and "b" differ as whole components.
    return std::mismatch(outer.begin(), outer.end(), inner.begin(), inner.end()).first == outer.end();
}

std::vector<PlayerDir> player_dirs(const fs::path& data_dir, const config::Config& config) {
    std::vector<PlayerDir> dirs{{"data directory", data_dir}};
    if (config.data_dir) dirs.push_back({"launcher directory", fs::path(*config.data_dir)});
    if (config.assets_dir) dirs.push_back({"assets directory", fs::path(*config.assets_dir)});
    return dirs;
}

shared::Status check_apart_from_player_files(const fs::path& installed, const std::vector<PlayerDir>& dirs) {
    const fs::path program = real_path(installed);
    for (const PlayerDir& dir : dirs) {
        const fs::path player = real_path(dir.path);
        std::string where;
        // Equality is tested first because lies_within also holds for equal paths, which would
        // then be reported as "holds".
        if (program == player) {
            where = fmt::format("is also the {}", dir.kind);
        } else if (lies_within(player, program)) {
            where = fmt::format("holds the {} {}", dir.kind, quote_path(player));
        } else if (lies_within(program, player)) {
            where = fmt::format("lies inside the {} {}", dir.kind, quote_path(player));
        } else {
            continue;
        }
        return shared::Error(ReplaceError::HoldsPlayerFiles,
                             fmt::format("The launcher's directory {} {}, and an update replaces the launcher's directory as a whole: "
                                         "not updating, so that nothing of the player's moves. To let the launcher update itself, "
                                         "move it into a directory named {} of its own, apart from the player's files",
                                         quote_path(program), where, quote_path(program.filename())));
    }
    return {};
}

}  // namespace launcher::self_update
