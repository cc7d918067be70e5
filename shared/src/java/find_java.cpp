/*
 * Finds Java runtimes by running candidates and picks the first whose reported version fits.
 * get_java walks the list that find_java_installations gathers from the search locations, PATH and
 * the launcher's own directory, and each candidate is probed through get_installation. A stopped
 * token shortens the list instead of raising an error, so an empty answer after a stop does not
 * mean that no runtime fits.
 */
#include "java/find_java.hpp"

#include "paths/paths.hpp"
#include "utils/utf8.hpp"

namespace shared::java {

namespace fs = std::filesystem;

std::vector<JavaInstallation> find_java_in_dir(const fs::path& dir, const fs::path& suffix, std::string_view prefix,
                                               const std::stop_token& token) {
    std::vector<JavaInstallation> found;
    std::error_code ec;
    fs::directory_iterator entries(dir, ec);
    if (ec) return found;
    for (const fs::directory_iterator end; entries != end && !token.stop_requested(); entries.increment(ec)) {
        // A failed step reports through `ec` instead of throwing; what was found before it is
        // still returned.
        if (ec) break;
        const fs::path& path = entries->path();
        std::error_code status_ec;
        // An entry whose status cannot be read counts as not regular and goes on, leaving the
        // decision to the probe.
        if (fs::is_regular_file(path, status_ec)) continue;
        if (!prefix.empty() && !utils::utf8_lossy(path.filename().native()).starts_with(prefix)) continue;
        // An empty suffix adds no component: "/opt/jdk" gives "/opt/jdk/bin/java". The suffix must
        // be relative, because an absolute one would replace the entry's path.
        if (auto installation = get_installation(path / suffix / "bin" / "java", token)) found.push_back(std::move(*installation));
    }
    return found;
}

std::vector<JavaInstallation> find_java_installations(std::string_view required, const fs::path& java_dir,
                                                      const std::vector<platform::JavaSearchLocation>& locations,
                                                      const std::stop_token& token) {
    std::vector<JavaInstallation> found;
    for (const auto& location : locations) {
        auto in_dir = find_java_in_dir(location.dir, location.suffix, location.name_prefix, token);
        found.insert(found.end(), std::make_move_iterator(in_dir.begin()), std::make_move_iterator(in_dir.end()));
    }
    if (auto on_path = get_installation("java", token)) found.push_back(std::move(*on_path));
    // The version names a directory: it must be one path component.
    if (paths::check_path_component(required).ok()) {
        if (auto own = get_installation(java_dir / required / "bin" / "java", token)) found.push_back(std::move(*own));
    }
    return found;
}

std::optional<fs::path> get_java(std::string_view required, const fs::path& java_dir,
                                 const std::vector<platform::JavaSearchLocation>& locations, const std::stop_token& token) {
    for (auto& installation : find_java_installations(required, java_dir, locations, token)) {
        // Search order decides, not the newest version: for "17", a 17.0.2 listed earlier wins
        // over a 17.0.9 listed later.
        if (does_match(installation, required)) return std::move(installation.path);
    }
    return std::nullopt;
}

}  // namespace shared::java
