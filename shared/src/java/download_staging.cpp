#include "java/download_staging.hpp"

#include <fcntl.h>

#include <cerrno>
#include <mutex>
#include <string>
#include <system_error>

#include <fmt/format.h>

#include "files/file_lock.hpp"
#include "files/remove_tree.hpp"
#include "logs/logs.hpp"
#include "utils/quote_debug.hpp"

namespace shared::java {

namespace fs = std::filesystem;

namespace {

constexpr logs::Target kLog{"shared::java"};

constexpr std::string_view kArchivePrefix = "java_download-";
constexpr std::string_view kRuntimeMarker = ".download-";
constexpr std::size_t kUniqueLength = 6;  // what mkdtemp and mkstemps put after the prefix

// "java_download-XXXXXX": an archive's directory, or the archive file itself of an earlier
// launcher ("java_download-XXXXXX.tar.gz", ".zip").
bool is_archive_leftover(std::string_view name, bool directory) {
    if (!name.starts_with(kArchivePrefix)) return false;
    const std::string_view rest = name.substr(kArchivePrefix.size());
    if (directory) return rest.size() == kUniqueLength;
    return rest.size() > kUniqueLength && (rest.substr(kUniqueLength) == ".tar.gz" || rest.substr(kUniqueLength) == ".zip");
}

// ".<version>.download-XXXXXX": a runtime unpacked beside the others.
bool is_runtime_leftover(std::string_view name, bool directory) {
    return directory && name.size() > 1 + kRuntimeMarker.size() + kUniqueLength && name.front() == '.' &&
           name.substr(name.size() - kUniqueLength - kRuntimeMarker.size(), kRuntimeMarker.size()) == kRuntimeMarker;
}

// Held while a staging directory is made and locked, and while leftovers are looked for, so that
// a download of this launcher never has its new directory taken for a leftover before it holds
// the lock.
std::mutex& staging_mutex() {
    static std::mutex mutex;
    return mutex;
}

// The entry, opened without following a link and locked without waiting; nothing when it cannot
// be (a running download holds it, or the file system cannot lock), with the system's error.
files::FileDescriptor lock_entry(const fs::path& path, int& error) {
    files::FileDescriptor fd(::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC));
    if (!fd.valid() || files::flock_without_waiting(fd.get()) != 0) {
        error = errno;
        return {};
    }
    return fd;
}

template <class IsLeftover>
void clear_leftovers(const fs::path& dir, IsLeftover is_leftover) {
    std::error_code ec;
    for (fs::directory_iterator it(dir, ec), end; it != end && !ec; it.increment(ec)) {
        const fs::path& path = it->path();
        std::error_code type_ec;
        const fs::file_status status = it->symlink_status(type_ec);
        if (type_ec || !(fs::is_directory(status) || fs::is_regular_file(status))) continue;
        if (!is_leftover(path.filename().native(), fs::is_directory(status))) continue;
        int error = 0;
        const files::FileDescriptor lock = lock_entry(path, error);
        if (!lock.valid()) continue;  // in use, or it cannot be told
        kLog.info("Removing what an interrupted Java download left: {}", utils::quote_path(path));
        if (Status removed = files::remove_file_or_dir(path); !removed) kLog.warn("{}", removed.error().full_description());
    }
}

}  // namespace

Result<DownloadStaging> DownloadStaging::for_archive(const fs::path& temp_dir) { return create(temp_dir, kArchivePrefix); }

Result<DownloadStaging> DownloadStaging::for_runtime(const fs::path& java_dir, std::string_view version) {
    return create(java_dir, fmt::format(".{}{}", version, kRuntimeMarker));
}

Result<DownloadStaging> DownloadStaging::create(const fs::path& parent, std::string_view prefix) {
    std::lock_guard guard(staging_mutex());
    files::StagingDir dir = TRY(files::StagingDir::create(parent, prefix));
    int error = 0;
    files::FileDescriptor lock = lock_entry(dir.path(), error);
    // A file system that cannot lock still gets its download; another launcher that clears
    // leftovers meanwhile cannot tell it from one either, and leaves it.
    if (!lock.valid() && !files::locks_unsupported(error)) {
        return Error::system(fmt::format("Failed to lock {}", utils::quote_path(dir.path())), std::error_code(error, std::generic_category()));
    }
    return DownloadStaging(std::move(lock), std::move(dir));
}

void clear_download_leftovers(const fs::path& java_dir, const fs::path& temp_dir) {
    std::lock_guard guard(staging_mutex());
    clear_leftovers(java_dir, is_runtime_leftover);
    clear_leftovers(temp_dir, is_archive_leftover);
}

}  // namespace shared::java
