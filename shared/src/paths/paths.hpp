#pragma once

// The fixed names below a base directory. Every helper that returns a directory returns it
// existing; every helper that returns a file path returns it with its parent existing. A name or
// id is used as exactly one path component: anything else is refused, so none resolves outside
// its directory.

#include <filesystem>
#include <string_view>

#include "error/result.hpp"

namespace shared::paths {

namespace fs = std::filesystem;

// Refuses an empty name, "." and "..", and names holding "/" or a NUL byte.
Status check_path_component(std::string_view name);

// Creates `dir` with its missing ancestors; an existing directory (also one another thread has
// just created) is success. Fails with "Failed to create directory" and the system's error.
Status create_dir_all(const fs::path& dir);

Result<fs::path> get_rel_instance_dir(std::string_view name);                   // instances/<name>
Result<fs::path> get_instance_dir(const fs::path& base, std::string_view name); // after the legacy rename
Result<fs::path> get_java_dir(const fs::path& base);
Result<fs::path> get_logs_dir(const fs::path& base);
Result<fs::path> get_libraries_dir(const fs::path& base);
Result<fs::path> get_natives_dir(const fs::path& base, std::string_view name);
Result<fs::path> get_versions_dir(const fs::path& base);
Result<fs::path> get_versions_extra_dir(const fs::path& base);
Result<fs::path> get_rel_metadata_path(std::string_view id);                     // <id>/<id>.json
Result<fs::path> get_client_jar_path(const fs::path& base, std::string_view id);  // versions/<id>/<id>.jar
Result<fs::path> get_extra_metadata_path(const fs::path& dir, std::string_view name);  // <dir>/<name>.json
// The authentication agent's jar, which the synchronisation fetches and the launch passes to Java.
Result<fs::path> get_agent_jar_path(const fs::path& libraries_dir);  // <libraries>/authlib-injector.jar

// Whether something exists at `path`, links followed; false when that cannot be told.
bool exists_following_links(const fs::path& path);

// Creates the parent directory of `path` and returns `path` unchanged.
Result<fs::path> parent_created(fs::path path);

}  // namespace shared::paths
