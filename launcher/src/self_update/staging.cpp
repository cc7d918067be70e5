/*
 * Unpacks a downloaded archive into a fresh staging directory and hands back the paths of a copy
 * that has passed its checks. The steps run from unpacking through the checks to opening the
 * copy's directory for writing and recording its contents, and the first failure ends the
 * sequence. The staging directory belongs to the returned object from before unpacking, so an
 * early return removes whatever had been written.
 */
#include "self_update/staging.hpp"

#include <sys/stat.h>

#include <cerrno>

#include <fmt/format.h>

#include "archive/unpack.hpp"
#include "paths/paths.hpp"
#include "self_update/own_files.hpp"
#include "self_update/replace_launcher.hpp"
#include "utils/quote_debug.hpp"

namespace launcher::self_update {

namespace fs = std::filesystem;
using shared::Error;
using shared::Status;

using shared::utils::quote_path;

namespace {

Error unusable(std::string message) { return Error(ReplaceError::UnusableUpdate, std::move(message)); }

// Otherwise the new copy could not serve as the launcher, and the player would be left without one.
Status check_new_copy(const StagedCopy& staged) {
    struct stat info {};
    // lstat does not follow links, so a symbolic link to a directory is refused here, as is a link
    // in the executable's place below.
    if (::lstat(staged.copy.c_str(), &info) != 0 || !S_ISDIR(info.st_mode)) {
        return unusable(fmt::format("The update holds no {}", quote_path(staged.copy.filename())));
    }
    if (::lstat(staged.executable.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) {
        return unusable(fmt::format("The update holds no executable at {}", quote_path(staged.executable)));
    }
    // Only the owner's bit counts: mode 0655 is refused although group and others may execute the
    // file.
    if ((info.st_mode & S_IXUSR) == 0) {
        return unusable(fmt::format("The update's executable {} may not be executed (mode {:o})", quote_path(staged.executable),
                                    info.st_mode & 07777));
    }
    return {};
}

Status open_to_owner(const fs::path& dir) {
    struct stat info {};
    if (::lstat(dir.c_str(), &info) != 0 || (info.st_mode & S_IWUSR) != 0) return {};
    // Adds one bit and keeps the rest: 0555 becomes 0755.
    if (::chmod(dir.c_str(), (info.st_mode & 07777) | S_IWUSR) != 0) {
        return Error::system(fmt::format("Failed to make {} writable", quote_path(dir)), std::error_code(errno, std::generic_category()));
    }
    return {};
}

}  // namespace

shared::Result<StagedCopy> stage_new_copy(std::string_view archive, const shared::platform::UpdateLayout& layout, const fs::path& executable) {
    TRY(shared::paths::create_dir_all(layout.work_dir));
    shared::files::StagingDir dir = TRY(shared::files::StagingDir::create(layout.work_dir, layout.staging_prefix));
    const fs::path copy = dir.path() / layout.replacement_name;
    // With the installed copy at /opt/a and the running executable at /opt/a/bin/run, the relative
    // part is bin/run, looked for below the new copy.
    StagedCopy staged{.dir = std::move(dir),
                      .copy = copy,
                      .executable = copy / executable.lexically_relative(layout.installed)};
    TRY(shared::archive::unpack_tar_gz(archive, staged.dir.path()));
    TRY(check_new_copy(staged));
    // Comes before the recording, which writes its list into this directory.
    TRY(open_to_owner(staged.copy));
    TRY(record_own_files(staged.copy));
    return staged;
}

}  // namespace launcher::self_update
