#pragma once

// Where a Java download keeps its files while it runs: the archive in a directory of its own in
// the temporary directory ("java_download-XXXXXX"), and what it unpacks in a hidden directory beside
// the runtimes ("<java dir>/.<version>.download-XXXXXX"). Each is locked (flock) while its download
// runs and removed with everything in it when the download ends. A download that is killed leaves
// them behind; the next download, and the launcher's next start, remove every such directory that
// no running download holds.

#include <filesystem>
#include <string_view>

#include "error/result.hpp"
#include "files/file_descriptor.hpp"
#include "files/staging_dir.hpp"

namespace shared::java {

class DownloadStaging {
public:
    // A new directory in `temp_dir` for the archive, locked at once.
    static Result<DownloadStaging> for_archive(const std::filesystem::path& temp_dir);
    // A new hidden directory in `java_dir` to unpack the runtime of `version` in, locked at once.
    static Result<DownloadStaging> for_runtime(const std::filesystem::path& java_dir, std::string_view version);

    const std::filesystem::path& path() const { return dir_.path(); }
    // Removes it with everything in it now, still locked; also done when the object goes.
    void remove() { dir_.remove(); }

private:
    DownloadStaging(files::FileDescriptor lock, files::StagingDir dir) : lock_(std::move(lock)), dir_(std::move(dir)) {}
    static Result<DownloadStaging> create(const std::filesystem::path& parent, std::string_view prefix);

    files::FileDescriptor lock_;  // the directory itself, open and locked; closed after the removal
    files::StagingDir dir_;
};

// Removes what interrupted downloads left in `java_dir` and `temp_dir`: the staging directories
// (with the archive or the unpacked runtime in them) and the archive files of earlier launchers,
// "java_download-XXXXXX.tar.gz" or ".zip". What a running download holds, in this launcher or
// another, stays. What cannot be removed is a warning in the log.
void clear_download_leftovers(const std::filesystem::path& java_dir, const std::filesystem::path& temp_dir);

}  // namespace shared::java
