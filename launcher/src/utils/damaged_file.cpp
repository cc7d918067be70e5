/*
 * Sets an unusable stored file aside instead of losing it. A read under the size limit either
 * gives text or an error; the classifier tells damage from a failed read by that error, and the
 * move then renames the file to a free sibling name.
 */
#include "utils/damaged_file.hpp"

#include <chrono>
#include <ctime>

#include <fmt/format.h>

#include "files/file_io.hpp"

namespace launcher::utils {

namespace fs = std::filesystem;

namespace {

std::string timestamp() {
    const std::time_t now = std::chrono::system_clock::to_time_t(std::chrono::system_clock::now());
    std::tm local{};
    localtime_r(&now, &local);
    char text[32];
    std::strftime(text, sizeof text, "%Y%m%d-%H%M%S", &local);
    return text;
}

// Looks at the name itself, so a dangling link counts as taken too.
bool taken(const fs::path& path) {
    std::error_code ec;
    return fs::symlink_status(path, ec).type() != fs::file_type::not_found;
}

}  // namespace

shared::Result<std::string> read_stored_text(const fs::path& path) {
    return shared::files::read_stored_text(path, kStoredFileLimit);
}

bool is_unusable_content(const shared::Error& error) {
    using shared::files::StoredFileError;
    return error.is(StoredFileError::NotRegularFile) || error.is(StoredFileError::TooLarge) || error.is(StoredFileError::NotText);
}

shared::Result<fs::path> move_damaged_file_aside(const fs::path& path) {
    const std::string base = path.filename().string() + ".damaged-" + timestamp();
    fs::path target = path.parent_path() / base;
    // Two moves within one second share a base, so the second gets "-1" and a third "-2".
    for (int n = 1; taken(target); ++n) target = path.parent_path() / fmt::format("{}-{}", base, n);
    std::error_code ec;
    fs::rename(path, target, ec);
    if (ec) return shared::Error::system(ec);
    return target;
}

}  // namespace launcher::utils
