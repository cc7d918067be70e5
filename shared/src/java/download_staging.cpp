/*
 * Keeps the name prefixes of a Java download's staging directories in one place, so that creating
 * them and clearing up after a killed download agree on what to look for.
 */
#include "java/download_staging.hpp"

#include <fmt/format.h>

namespace shared::java {

namespace fs = std::filesystem;

namespace {

constexpr std::string_view kArchivePrefix = "java_download-";
// The clean-up looks for this prefix without a version, while the directory for "17" begins with
// ".download-17-", so leftovers of other versions are covered too.
constexpr std::string_view kRuntimePrefix = ".download-";
constexpr std::string_view kWork = "Java download";

}  // namespace

Result<files::StagingDir> archive_staging(const fs::path& temp_dir) { return files::StagingDir::create(temp_dir, kArchivePrefix); }

Result<files::StagingDir> runtime_staging(const fs::path& java_dir, std::string_view version) {
    return files::StagingDir::create(java_dir, fmt::format("{}{}-", kRuntimePrefix, version));
}

void clear_download_leftovers(const fs::path& java_dir, const fs::path& temp_dir) {
    files::clear_staging_leftovers(java_dir, kRuntimePrefix, kWork);
    files::clear_staging_leftovers(temp_dir, kArchivePrefix, kWork);
}

}  // namespace shared::java
