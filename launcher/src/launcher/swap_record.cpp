/*
 * Swaps two launcher directories and keeps enough on disk to undo the swap after a crash.
 * write_swap_record stores the identity of both directories before swap_dirs exchanges them. At a
 * later start recover_interrupted_update compares that record with what now lies at the two paths,
 * and swaps back only when both have changed places. The record must go once the new copy is
 * confirmed, or that start would undo a good update.
 */
#include "launcher/swap_record.hpp"

#include <sys/stat.h>

#include <cerrno>
#include <optional>
#include <sstream>
#include <string>

#include <fmt/format.h>

#include "files/file_io.hpp"
#include "files/remove_tree.hpp"
#include "logs/logs.hpp"
#include "utils/quote_debug.hpp"

namespace launcher::launcher {

namespace fs = std::filesystem;

namespace {

constexpr shared::logs::Target kLog{"launcher::launcher::replace_launcher"};

struct FileId {
    unsigned long long device = 0;
    unsigned long long inode = 0;
    bool operator==(const FileId&) const = default;
};

std::optional<FileId> id_of(const fs::path& path) {
    struct stat info {};
    // lstat identifies a symbolic link itself, not its target. On failure errno stays set for
    // write_swap_record to report.
    if (::lstat(path.c_str(), &info) != 0) return std::nullopt;
    return FileId{static_cast<unsigned long long>(info.st_dev), static_cast<unsigned long long>(info.st_ino)};
}

struct SwapRecord {
    FileId previous;  // the copy installed before the update
    FileId updated;   // the update's new copy
};

std::optional<SwapRecord> read_swap_record(const fs::path& staging) {
    const auto text = shared::files::read_file(staging / kSwapRecordName);
    if (!text) return std::nullopt;
    std::istringstream in(*text);
    SwapRecord record;
    // Extraction skips spaces and newlines alike, so "66 1201\n66 1350\n" yields previous 66/1201
    // and updated 66/1350. A short or garbled record counts as none.
    if (!(in >> record.previous.device >> record.previous.inode >> record.updated.device >> record.updated.inode)) return std::nullopt;
    return record;
}

// The staging directories an earlier update left (links are not followed).
std::vector<fs::path> staging_dirs(const shared::platform::UpdateLayout& layout) {
    // Collected before the caller removes any of them, so the directory does not change under the
    // iterator. If it cannot be opened, the list is empty.
    std::vector<fs::path> found;
    std::error_code ec;
    for (fs::directory_iterator it(layout.work_dir, ec), end; !ec && it != end; it.increment(ec)) {
        // is_directory follows links, hence the separate symlink test.
        if (it->path().filename().string().starts_with(layout.staging_prefix) && it->is_directory(ec) && !it->is_symlink(ec)) {
            found.push_back(it->path());
        }
    }
    return found;
}

}  // namespace

shared::Status swap_dirs(const fs::path& installed, const fs::path& other) {
    shared::Status exchanged = shared::platform::exchange_paths(installed, other);
    // Only a missing ability to exchange leads to the renames; any other error goes straight back
    // to the caller.
    if (exchanged || !shared::platform::exchange_unsupported(exchanged.error())) return exchanged;
    // Three renames instead; a crash between the first two leaves nothing at `installed`.
    const fs::path via = other.parent_path() / "exchanging";
    const auto rename = [](const fs::path& from, const fs::path& to) -> shared::Status {
        std::error_code ec;
        fs::rename(from, to, ec);
        if (ec) {
            return shared::Error::system(fmt::format("Failed to move {} to {}", shared::utils::quote_debug(from.string()),
                                                     shared::utils::quote_debug(to.string())), ec);
        }
        return {};
    };
    // With A installed and B in other: A moves to via, B to installed, then A to other.
    TRY(rename(installed, via));
    if (shared::Status moved = rename(other, installed); !moved) {
        // If this fails too, nothing is at installed; replace_launcher tests for that and keeps
        // the staging directory, which holds the old copy.
        if (shared::Status restored = rename(via, installed); !restored) {
            return std::move(moved).error().context(fmt::format("What was at {} stays at {}: {}", shared::utils::quote_debug(installed.string()),
                                                                shared::utils::quote_debug(via.string()), restored.error().full_description()));
        }
        return moved;
    }
    return rename(via, other);
}

shared::Status write_swap_record(const fs::path& staging, const fs::path& installed, const fs::path& new_copy) {
    const auto previous = id_of(installed);
    const auto updated = id_of(new_copy);
    if (!previous || !updated) return shared::Error::from_errno(errno);
    return shared::files::write_file_atomically(
        staging / kSwapRecordName,
        fmt::format("{} {}\n{} {}\n", previous->device, previous->inode, updated->device, updated->inode), 0644);
}

shared::Result<Recovery> recover_interrupted_update(const shared::platform::UpdateLayout& layout) {
    Recovery recovery = Recovery::Nothing;
    for (const fs::path& staging : staging_dirs(layout)) {
        const fs::path aside = staging / layout.replacement_name;
        const auto record = read_swap_record(staging);
        // Both places must match. With the record 66/1201 and 66/1350, a finished swap shows 1350
        // installed and 1201 aside, so it is undone; a crash before the swap shows 1201 installed,
        // so nothing moves. A missing path gives nullopt, which equals neither.
        if (record && id_of(layout.installed) == record->updated && id_of(aside) == record->previous) {
            kLog.warn("An update was interrupted before the new launcher showed that it works: putting back the previous one from {}",
                      shared::utils::quote_debug(aside.string()));
            // A failure returns before the removal below, so the previous copy stays in staging
            // for another attempt.
            TRY(swap_dirs(layout.installed, aside));
            recovery = Recovery::PutBack;
        }
        // After a swap back, the directory removed here holds the copy that was never confirmed.
        if (shared::Status removed = shared::files::remove_file_or_dir(staging); !removed) {
            kLog.warn("{}", removed.error().full_description());
        }
    }
    return recovery;
}

}  // namespace launcher::launcher
