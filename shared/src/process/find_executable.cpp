/*
 * Turns a program's name into a path that stays valid after a change of directory. Bare names are
 * tried against each absolute PATH entry in turn, while paths with a slash are only joined to the
 * working directory, without a check that the file exists.
 */
#include "process/find_executable.hpp"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

namespace shared::process {

namespace fs = std::filesystem;

namespace {

// The file type matters because a directory can pass the X_OK test too.
bool is_executable_file(const fs::path& path) {
    struct stat info {};
    return ::stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode) && ::access(path.c_str(), X_OK) == 0;
}

}  // namespace

std::optional<fs::path> find_on_path(std::string_view name, std::string_view path_list) {
    if (name.empty() || name.find('/') != std::string_view::npos) return std::nullopt;
    while (true) {
        const std::size_t colon = path_list.find(':');
        const std::string_view dir = path_list.substr(0, colon);
        if (!dir.empty() && dir.front() == '/') {
            fs::path candidate = fs::path(dir) / fs::path(name);
            if (is_executable_file(candidate)) return candidate;
        }
        if (colon == std::string_view::npos) return std::nullopt;
        // With "/usr/bin::/bin" the rounds see "/usr/bin", then an empty entry that is skipped,
        // then "/bin", where no colon remains and the search ends.
        path_list.remove_prefix(colon + 1);
    }
}

std::optional<fs::path> find_executable(std::string_view name) {
    const char* path_list = std::getenv("PATH");
    if (path_list == nullptr) return std::nullopt;
    return find_on_path(name, path_list);
}

Result<std::string> absolute_program(const std::string& program) {
    if (program.starts_with('/')) return program;
    std::error_code ec;
    const fs::path working_dir = fs::current_path(ec);
    if (ec) return Error::system("Failed to get the working directory", ec);
    return (working_dir / program).string();
}

}  // namespace shared::process
