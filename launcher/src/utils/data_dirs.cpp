/*
 * Works out the data directory and prepares a private temporary one. The data path is computed
 * first and created only if nothing is there; the temporary path is created first and then
 * inspected, so a directory that was already there passes the same checks as a new one.
 */
#include "utils/data_dirs.hpp"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include <fmt/format.h>

#include "config/build_config.hpp"
#include "platform/platform.hpp"

namespace launcher::utils {

namespace fs = std::filesystem;
using shared::Error;
using shared::Result;

Result<fs::path> data_dir_path() {
    const auto base = shared::platform::user_data_dir();
    if (!base) return Error("Failed to get data directory");
    return *base / config::get_data_launcher_name();
}

Result<fs::path> get_data_dir() {
    fs::path path = TRY(data_dir_path());
    std::error_code ec;
    if (fs::exists(path, ec)) return path;
    fs::create_directories(path, ec);
    if (ec) return Error::system("Failed to create data directory", ec);
    return path;
}

Result<fs::path> get_temp_dir() {
    return private_temp_dir(shared::platform::user_temp_dir(config::get_data_launcher_name()));
}

Result<fs::path> private_temp_dir(const fs::path& path) {
    std::error_code ec;
    // The error is not looked at here: if the parent is still missing, the mkdir below fails and
    // reports it.
    if (path.has_parent_path()) fs::create_directories(path.parent_path(), ec);
    if (::mkdir(path.c_str(), 0700) != 0 && errno != EEXIST) return Error::from_errno(errno);

    // Whatever stands there now (made by us or found) must be our own directory, not a link that
    // someone planted to redirect what we move there.
    struct stat info {};
    // lstat rather than stat, which would follow a link and describe its target.
    if (::lstat(path.c_str(), &info) != 0) return Error::from_errno(errno);
    if (S_ISLNK(info.st_mode)) return Error(fmt::format("Refusing temporary directory {}: it is a symbolic link", path.string()));
    if (info.st_uid != ::geteuid()) {
        return Error(fmt::format("Refusing temporary directory {}: it belongs to another user", path.string()));
    }
    // Mode 0755 has 055 in common with 077 and is tightened to 0700; 0700 has nothing and is left
    // alone.
    if (S_ISDIR(info.st_mode) && (info.st_mode & 077) != 0 && ::chmod(path.c_str(), 0700) != 0) return Error::from_errno(errno);
    return path;
}

}  // namespace launcher::utils
