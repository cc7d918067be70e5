/*
 * Builds the paths of the launcher's directories and files and, except in the two get_rel_
 * functions, creates on disk what the result needs. Names and ids pass check_path_component before
 * they are joined, because joining an absolute path would discard the base and ".." would climb
 * out of it. Getters for directories go through dir_below and getters for files through
 * parent_created; both end in create_dir_all, so its error is the one callers see.
 */
#include "paths/paths.hpp"
#include "utils/quote_debug.hpp"

#include <fmt/format.h>

namespace shared::paths {

namespace {

Result<fs::path> dir_below(const fs::path& base, std::string_view fixed) {
    fs::path dir = base / fixed;
    TRY(create_dir_all(dir));
    return dir;
}

// An older layout kept instances in "modpacks"; move it once, when only the old name exists.
Status rename_legacy_instances_dir(const fs::path& base) {
    const fs::path old_dir = base / "modpacks";
    const fs::path new_dir = base / "instances";
    // With neither name present there is nothing to move, and with both the new one wins and the
    // old stays untouched. After a successful rename, later calls stop here.
    if (!exists_following_links(old_dir) || exists_following_links(new_dir)) return {};
    std::error_code ec;
    fs::rename(old_dir, new_dir, ec);
    if (ec) return Error::system("Failed to rename modpacks directory", ec);
    return {};
}

}  // namespace

Status check_path_component(std::string_view name) {
    // A "/" would add components, and a NUL would cut the name short once it reaches the system as
    // a C string. Names such as ".hidden" or "a..b" pass.
    if (name.empty() || name == "." || name == ".." || name.find('/') != std::string_view::npos ||
        name.find('\0') != std::string_view::npos) {
        return Error(fmt::format("Refused name {}: it must be a single path component", utils::quote_excerpt(name)));
    }
    return {};
}

Status create_dir_all(const fs::path& dir) {
    std::error_code ec;
    // The return value is false for a directory that already exists, which is no failure, so only
    // `ec` decides.
    fs::create_directories(dir, ec);
    if (ec) return Error::system("Failed to create directory", ec);
    return {};
}

Result<fs::path> get_rel_instance_dir(std::string_view name) {
    TRY(check_path_component(name));
    return fs::path("instances") / name;
}

Result<fs::path> get_instance_dir(const fs::path& base, std::string_view name) {
    TRY(check_path_component(name));
    // Must run before dir_below: that call creates "instances", and once this name exists the
    // legacy directory is no longer moved.
    TRY(rename_legacy_instances_dir(base));
    return dir_below(base / "instances", name);
}

Result<fs::path> get_java_dir(const fs::path& base) { return dir_below(base, "java"); }
Result<fs::path> get_logs_dir(const fs::path& base) { return dir_below(base, "logs"); }
Result<fs::path> get_libraries_dir(const fs::path& base) { return dir_below(base, "libraries"); }
Result<fs::path> get_versions_dir(const fs::path& base) { return dir_below(base, "versions"); }
Result<fs::path> get_versions_extra_dir(const fs::path& base) { return dir_below(base, "versions_extra"); }

Result<fs::path> get_natives_dir(const fs::path& base, std::string_view name) {
    TRY(check_path_component(name));
    return dir_below(base / "natives", name);
}

Result<fs::path> get_rel_metadata_path(std::string_view id) {
    TRY(check_path_component(id));
    // The suffix is appended as text: a dot in the id never counts as an extension.
    return fs::path(id) / (std::string(id) + ".json");
}

Result<fs::path> get_client_jar_path(const fs::path& base, std::string_view id) {
    TRY(check_path_component(id));
    const fs::path versions = TRY(get_versions_dir(base));
    // For the id "1.20" this yields versions/1.20/1.20.jar, with the inner 1.20 directory created
    // but not the jar.
    return parent_created(versions / id / (std::string(id) + ".jar"));
}

bool exists_following_links(const fs::path& path) {
    std::error_code ec;
    // The overload with an error code reports a failed lookup as false instead of throwing. A
    // dangling link also counts as absent.
    return fs::exists(path, ec);
}

Result<fs::path> get_agent_jar_path(const fs::path& libraries_dir) { return parent_created(libraries_dir / "authlib-injector.jar"); }

Result<fs::path> get_extra_metadata_path(const fs::path& dir, std::string_view name) {
    TRY(check_path_component(name));
    return parent_created(dir / (std::string(name) + ".json"));
}

Result<fs::path> parent_created(fs::path path) {
    // A bare file name such as "a.json" has no parent to create; it lies in the current directory.
    if (path.has_parent_path()) TRY(create_dir_all(path.parent_path()));
    return path;
}

}  // namespace shared::paths
