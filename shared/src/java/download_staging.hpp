#pragma once

// Where a Java download keeps its files while it runs: the archive in a staging directory of its
// own in the temporary directory ("java_download-XXXXXX"), and what it unpacks in a hidden one
// beside the runtimes ("<java dir>/.download-<version>-XXXXXX"). Both are the launcher's marked
// staging directories (files::StagingDir): held while the download runs and removed when it ends.
// A download that is killed leaves them behind; the next download, and the launcher's next start,
// remove what they prove to be such leftovers.

#include <filesystem>
#include <string_view>

#include "error/result.hpp"
#include "files/staging_dir.hpp"

namespace shared::java {

// A new staging directory in `temp_dir` for the archive.
Result<files::StagingDir> archive_staging(const std::filesystem::path& temp_dir);
// A new hidden staging directory in `java_dir` to unpack the runtime of `version` in.
Result<files::StagingDir> runtime_staging(const std::filesystem::path& java_dir, std::string_view version);

// Removes what interrupted downloads left in `java_dir` and `temp_dir`: the staging directories
// above that carry the launcher's mark and that no running download, in this launcher or another,
// holds. Anything else there stays.
void clear_download_leftovers(const std::filesystem::path& java_dir, const std::filesystem::path& temp_dir);

}  // namespace shared::java
