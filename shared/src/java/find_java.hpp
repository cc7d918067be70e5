#pragma once

#include <filesystem>
#include <optional>
#include <stop_token>
#include <string_view>
#include <vector>

#include "java/java_installation.hpp"
#include "platform/platform.hpp"

namespace shared::java {

// The runtimes below `dir`: for every entry that is not a regular file (directories and links to
// them go on) and, when `prefix` is not empty, whose name begins with it, the probe of
// "<entry>/<suffix>/bin/java". In the order the system lists the entries; one probe at a time.
// A directory that cannot be listed gives nothing.
std::vector<JavaInstallation> find_java_in_dir(const std::filesystem::path& dir, const std::filesystem::path& suffix,
                                               std::string_view prefix, const std::stop_token& token);

// Every runtime found, in the order they are preferred: the search locations in their order, then
// "java" along PATH, then the launcher's own "<java_dir>/<required>/bin/java". Each is probed, one
// after the other, before any is compared with `required`.
std::vector<JavaInstallation> find_java_installations(std::string_view required, const std::filesystem::path& java_dir,
                                                      const std::vector<platform::JavaSearchLocation>& locations,
                                                      const std::stop_token& token);

// The executable of the first runtime found that matches `required`, if any.
std::optional<std::filesystem::path> get_java(std::string_view required, const std::filesystem::path& java_dir,
                                              const std::vector<platform::JavaSearchLocation>& locations,
                                              const std::stop_token& token);

}  // namespace shared::java
