#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace shared::platform {

// Runs a file dialog program (`argv`, no shell) in `working_dir` (where such a dialog opens) and
// waits for it: the path it prints on standard output, less the final line break, when it exits
// with status 0 having printed one. Anything else (a cancel, a program that cannot be started, a
// failure) means no choice.
std::optional<std::filesystem::path> run_file_dialog(const std::vector<std::string>& argv, const std::filesystem::path& working_dir);

}  // namespace shared::platform
