#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "error/result.hpp"

namespace shared::process {

// The executable a bare program name (no "/") stands for: the first "<dir>/<name>" along `path_list`
// (PATH's form: directories separated by ":") that is a regular file (links followed) the user may
// execute. Empty and relative entries are skipped, so the working directory is never searched.
std::optional<std::filesystem::path> find_on_path(std::string_view name, std::string_view path_list);

// find_on_path with the PATH of the environment; nothing when PATH is not set.
std::optional<std::filesystem::path> find_executable(std::string_view name);

// A program named by a path with a "/" ("bin/tool", "/usr/bin/tool") as an absolute path: a child
// changes to its own working directory before it runs the program, where a relative path would
// name another file. Fails when the launcher's working directory cannot be told.
Result<std::string> absolute_program(const std::string& program);

}  // namespace shared::process
