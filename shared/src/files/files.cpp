#include "files/files.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <map>
#include <utility>

#include <fmt/format.h>

#include "files/file_descriptor.hpp"
#include "files/mount_boundary.hpp"
#include "files/sha1.hpp"
#include "platform/platform.hpp"
#include "progress/run_tasks.hpp"
#include "runtime/cancelled.hpp"

namespace shared::files {

namespace fs = std::filesystem;

namespace {

// Pieces larger than a page keep the system-call count low; the digest does not depend on them.
constexpr std::size_t kHashPieceSize = 64 * 1024;

bool is_existing_file(const fs::path& path) {
    std::error_code ec;
    return fs::is_regular_file(fs::status(path, ec));
}

struct DirectoryId {
    dev_t device;
    ino_t inode;
    bool operator==(const DirectoryId&) const = default;
};

// Walks `path` depth first. `walking` holds the directories on the way down, so that a link back
// to one of them ends there instead of looping. Nothing at a path (a link to nowhere) is no file;
// any other failure to look at an entry or to read a directory ends the walk with the system's
// error, so that a listing is never cut short without a word.
Status collect_files(const fs::path& path, const std::set<fs::path>* ignored, std::vector<DirectoryId>& walking,
                     std::vector<fs::path>& files) {
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0) {
        const std::error_code failure(errno, std::generic_category());
        if (failure == std::errc::no_such_file_or_directory) return {};
        return Error::system(fmt::format("Failed to read {}", path.string()), failure);
    }
    if (S_ISREG(info.st_mode)) {
        files.push_back(path);
        return {};
    }
    if (!S_ISDIR(info.st_mode)) return {};
    const DirectoryId id{info.st_dev, info.st_ino};
    if (std::find(walking.begin(), walking.end(), id) != walking.end()) return {};

    std::error_code ec;
    fs::directory_iterator it(path, ec);
    if (ec) return Error::system(ec);
    walking.push_back(id);
    for (; it != fs::directory_iterator(); it.increment(ec)) {
        if (ec) {
            walking.pop_back();
            return Error::system(fmt::format("Failed to list {}", path.string()), ec);
        }
        const fs::path child = path / it->path().filename();
        if (ignored != nullptr && ignored->contains(child)) continue;
        if (auto status = collect_files(child, ignored, walking, files); !status) {
            walking.pop_back();
            return status;
        }
    }
    walking.pop_back();
    return {};
}

Result<std::vector<fs::path>> list_files(const fs::path& path, const std::set<fs::path>* ignored) {
    std::vector<fs::path> files;
    std::vector<DirectoryId> walking;
    TRY(collect_files(path, ignored, walking, files));
    return files;
}

// An entry that cannot be looked at is skipped, but a directory whose listing fails (or a starting
// point that cannot be looked at for another reason than its absence) ends the walk with the
// system's error: a delete pass must never take a cut listing for the whole. A directory mounted
// below the start (`device` is the start's) is not walked: nothing of it is listed.
Status collect_entries_no_follow(const fs::path& path, const std::set<fs::path>& ignored, std::vector<fs::path>& entries,
                                 std::optional<dev_t> device) {
    struct stat info {};
    if (::lstat(path.c_str(), &info) != 0) {
        const std::error_code failure(errno, std::generic_category());
        if (device || failure == std::errc::no_such_file_or_directory) return {};
        return Error::system(fmt::format("Failed to read {}", path.string()), failure);
    }
    if (!S_ISDIR(info.st_mode)) {
        entries.push_back(path);
        return {};
    }
    if (device && is_other_file_system(AT_FDCWD, path.c_str(), info, *device)) {
        warn_other_file_system(path);
        return {};
    }
    std::error_code ec;
    fs::directory_iterator it(path, ec);
    if (ec) return Error::system(ec);
    for (; it != fs::directory_iterator(); it.increment(ec)) {
        if (ec) return Error::system(fmt::format("Failed to list {}", path.string()), ec);
        const fs::path child = path / it->path().filename();
        if (ignored.contains(child)) continue;
        TRY(collect_entries_no_follow(child, ignored, entries, info.st_dev));
    }
    return {};
}

// One entry per target path, the later deciding, in the place of the first.
std::vector<CheckEntry> one_entry_per_path(std::vector<CheckEntry> entries) {
    std::vector<CheckEntry> unique;
    std::map<fs::path, std::size_t> index;
    for (CheckEntry& entry : entries) {
        if (const auto existing = index.find(entry.path); existing != index.end()) {
            unique[existing->second] = std::move(entry);
        } else {
            index.emplace(entry.path, unique.size());
            unique.push_back(std::move(entry));
        }
    }
    return unique;
}

}  // namespace

Result<std::string> hash_file(const fs::path& path, const std::stop_token& token) {
    const FileDescriptor file(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    if (!file.valid()) return Error::from_errno(errno);
    Sha1 digest = TRY(Sha1::create());
    std::vector<char> piece(kHashPieceSize);
    for (;;) {
        if (token.stop_requested()) return runtime::RuntimeError::Cancelled;
        const ssize_t n = ::read(file.get(), piece.data(), piece.size());
        if (n < 0) {
            if (errno == EINTR) continue;
            return Error::from_errno(errno);
        }
        if (n == 0) break;
        digest.update(std::string_view(piece.data(), static_cast<std::size_t>(n)));
    }
    return digest.hex_digest();
}

Result<std::vector<std::string>> hash_files(const runtime::TaskContext& context, std::vector<fs::path> paths,
                                            progress::ProgressCounter& progress) {
    std::vector<progress::Task<std::string>> tasks;
    tasks.reserve(paths.size());
    for (auto& path : paths) {
        tasks.emplace_back([path = std::move(path)](const runtime::TaskContext& task) {
            return hash_file(path, task.stop_token());
        });
    }
    return progress::run_tasks_with_progress(context, std::move(tasks), platform::logical_cpu_count(), progress);
}

Result<std::vector<DownloadEntry>> get_download_entries(const runtime::TaskContext& context, std::vector<CheckEntry> entries,
                                                        progress::ProgressCounter& progress) {
    // Decided before anything is checked: an earlier entry for a path must not fetch a file that
    // the later one, which decides, finds up to date.
    entries = one_entry_per_path(std::move(entries));

    std::vector<fs::path> to_hash;
    std::map<fs::path, std::size_t> hash_index;
    for (const CheckEntry& entry : entries) {
        if (!entry.sha1 || !entry.verify_existing || !is_existing_file(entry.path)) continue;
        hash_index.emplace(entry.path, to_hash.size());
        to_hash.push_back(entry.path);
    }
    const std::vector<std::string> digests = TRY(hash_files(context, std::move(to_hash), progress));

    std::vector<DownloadEntry> downloads;
    for (CheckEntry& entry : entries) {
        if (is_existing_file(entry.path)) {
            if (!entry.sha1 || !entry.verify_existing) continue;
            const auto hashed = hash_index.find(entry.path);
            if (hashed == hash_index.end()) {
                return Error(CheckDownloadError::HashMissing, fmt::format("Hash of file {} is missing", entry.path.string()));
            }
            if (digests[hashed->second] == *entry.sha1) continue;
        }
        // Only a digest in its proper form is handed on for the engine to verify. Publishers get it
        // wrong ("<digest>  <name>", a trailing line break, nothing at all); such a file is fetched
        // on every check and put in place unverified rather than failing every download.
        std::optional<std::string> verify;
        if (entry.sha1 && is_sha1_hex(*entry.sha1)) verify = std::move(entry.sha1);
        downloads.push_back(DownloadEntry{std::move(entry.url), std::move(entry.path), std::move(verify), entry.limit});
    }
    return downloads;
}

Result<std::vector<fs::path>> get_files_in_dir(const fs::path& path) { return list_files(path, nullptr); }

Result<std::vector<fs::path>> get_files_ignore_paths(const fs::path& path, const std::set<fs::path>& ignored) {
    return list_files(path, &ignored);
}

Result<std::vector<fs::path>> get_entries_no_follow(const fs::path& path, const std::set<fs::path>& ignored) {
    std::vector<fs::path> entries;
    TRY(collect_entries_no_follow(path, ignored, entries, std::nullopt));
    return entries;
}

}  // namespace shared::files
