/*
 * Makes, marks, locks and removes staging directories, and sweeps up those that ended work left
 * behind. create() makes the directory and then its mark file, whose open descriptor carries the
 * lock; a StagingDir holds both until it is removed, kept or detached. A sweep goes the other way:
 * it filters the parent's entries, opens each mark, tries its lock and wraps what it won in the
 * same StagingDir, so removal has one path. The descriptor must stay open for as long as the
 * directory is claimed, since closing it gives up the lock.
 */
#include "files/staging_dir.hpp"

#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <string>
#include <system_error>
#include <utility>

#include <fmt/format.h>

#include "files/file_io.hpp"
#include "files/file_lock.hpp"
#include "files/log.hpp"
#include "files/mount_boundary.hpp"
#include "files/remove_tree.hpp"
#include "utils/quote_debug.hpp"

namespace shared::files {

namespace fs = std::filesystem;

namespace {

Error system_error(std::string message, int error) { return Error::system(std::move(message), std::error_code(error, std::generic_category())); }

// Why a staging directory's lock could not be taken.
enum class StagingLockError { Held, Unsupported };

constexpr std::string_view error_message(StagingLockError error) {
    switch (error) {
        case StagingLockError::Held: return "Work in progress holds it";
        case StagingLockError::Unsupported: return "Its file system cannot lock files";
    }
    return "";
}

// The mark of a new staging directory: made, locked, then given its text.
Result<FileDescriptor> write_mark(const fs::path& dir) {
    const fs::path path = dir / kStagingMarkName;
    // O_EXCL refuses a name that is already taken, so the mark is a file made by this call.
    // O_CLOEXEC keeps the descriptor out of programs started later, which would otherwise hold the
    // lock for as long as they ran.
    FileDescriptor mark(::open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
    if (!mark.valid()) return system_error(fmt::format("Failed to create {}", utils::quote_path(path)), errno);
    if (Status locked = lock_exclusively<StagingLockError>(mark.get(), path); !locked) {
        // Only a file system without locks is tolerated; another lock error, Held included, fails
        // the creation.
        if (!locked.error().is(StagingLockError::Unsupported)) return std::move(locked).error();
        kLog.warn("Working in {} without a lock: its file system cannot lock files", utils::quote_path(dir));
    }
    // The text comes last because open_mark() compares size and content: a sweep that meets the
    // still empty file gets "not marked" and leaves the directory alone.
    TRY(write_all(mark.get(), kStagingMarkText));
    return mark;
}

// The mark of a directory found by a sweep, opened without following a link or waiting on what
// stands at its name; nothing when it is not exactly the mark a launcher writes.
FileDescriptor open_mark(const fs::path& dir) {
    const fs::path path = dir / kStagingMarkName;
    FileDescriptor mark(::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
    struct stat info {};
    // The checks run on the open descriptor, not the path, so they describe the same file that is
    // read below. The size must match exactly, or a longer file that merely starts with the mark's
    // text would pass the read.
    if (!mark.valid() || ::fstat(mark.get(), &info) != 0 || !S_ISREG(info.st_mode) ||
        static_cast<std::size_t>(info.st_size) != kStagingMarkText.size()) {
        return {};
    }
    std::array<char, kStagingMarkText.size()> text{};
    if (::pread(mark.get(), text.data(), text.size(), 0) != static_cast<ssize_t>(text.size()) ||
        std::string_view(text.data(), text.size()) != kStagingMarkText) {
        return {};
    }
    return mark;
}

// What a sweep concluded about one directory. Only Claimed leads to its removal; the other
// verdicts leave it untouched.
enum class Verdict { Claimed, NotMarked, Held, CannotTell, Gone };

// Takes the lock of a marked directory; while the mark stays where it was found, the directory
// is the leftover of work that ended without removing it.
Verdict take_lock(const fs::path& dir, const FileDescriptor& mark) {
    if (const Status locked = lock_exclusively<StagingLockError>(mark.get(), dir / kStagingMarkName); !locked) {
        // A failure other than Unsupported counts as Held, so in doubt the directory stays.
        return locked.error().is(StagingLockError::Unsupported) ? Verdict::CannotTell : Verdict::Held;
    }
    // A sweep that held the lock before this one has removed the directory with its mark.
    return is_file_at(mark.get(), dir / kStagingMarkName) ? Verdict::Claimed : Verdict::Gone;
}

void log_leaving(const fs::path& path, Verdict verdict) {
    switch (verdict) {
        case Verdict::NotMarked:
            kLog.info("Leaving {}: it bears no mark of the launcher's, so it is not the launcher's to remove", utils::quote_path(path));
            return;
        case Verdict::Held: kLog.info("Leaving {}: work in progress holds it", utils::quote_path(path)); return;
        case Verdict::CannotTell:
            kLog.warn("Leaving {}: its file system cannot lock files, so it cannot be told from work in progress; remove it by hand "
                      "once no launcher runs",
                      utils::quote_path(path));
            return;
        // Neither is left behind: the caller logs a claim itself, and a directory that is gone
        // needs no message.
        case Verdict::Claimed:
        case Verdict::Gone: return;
    }
}

}  // namespace

Result<StagingDir> StagingDir::create(const fs::path& parent, std::string_view prefix) {
    // mkdtemp replaces the six X in place, so the pattern must be a writable string and afterwards
    // holds the real path: the prefix "java-" gives "java-XXXXXX", which may become "java-a1B2c3".
    std::string pattern = (parent / fmt::format("{}XXXXXX", prefix)).native();
    if (::mkdtemp(pattern.data()) == nullptr) return system_error(fmt::format("Failed to create {}", utils::quote_debug(pattern)), errno);
    StagingDir dir(std::move(pattern), FileDescriptor());  // removed again if the mark cannot be made
    dir.mark_ = TRY(write_mark(dir.path_));
    return dir;
}

void StagingDir::remove() {
    // An empty path means nothing is owned any more, which makes a second call harmless: the
    // destructor runs this again after an explicit remove(), a keep() or a move.
    if (path_.empty()) return;
    if (Status removed = remove_file_or_dir(path_); !removed) kLog.warn("{}", removed.error().full_description());
    // Cleared even when the removal failed, so the destructor does not try again.
    path_.clear();
    mark_.close();
}

void StagingDir::keep() {
    // Without a path the destructor's remove() returns at once and the directory survives.
    path_.clear();
    mark_.close();
}

std::vector<StagingDir> claim_staging_leftovers(const fs::path& parent, std::string_view prefix, std::string_view work) {
    std::vector<StagingDir> claimed;
    struct stat parent_info {};
    // The parent's device is what each entry is compared with below to spot mounts. A parent that
    // cannot be examined gives an empty list, not an error.
    if (::stat(parent.c_str(), &parent_info) != 0) return claimed;
    std::error_code ec;
    // The error_code forms keep the iterator from throwing; a failure part way ends the sweep, and
    // what was claimed so far is still returned.
    for (fs::directory_iterator it(parent, ec), end; !ec && it != end; it.increment(ec)) {
        const fs::path& path = it->path();
        struct stat info {};
        // lstat describes a link itself, so a link to a directory fails the S_ISDIR test and is
        // skipped.
        if (!path.filename().native().starts_with(prefix) || ::lstat(path.c_str(), &info) != 0 || !S_ISDIR(info.st_mode)) continue;
        if (is_other_file_system(AT_FDCWD, path.c_str(), info, parent_info.st_dev)) {
            warn_other_file_system(path);
            continue;
        }
        FileDescriptor mark = open_mark(path);
        const Verdict verdict = mark.valid() ? take_lock(path, mark) : Verdict::NotMarked;
        if (verdict != Verdict::Claimed) {
            log_leaving(path, verdict);
            continue;
        }
        kLog.info("Removing what an interrupted {} left: {}", work, utils::quote_path(path));
        // The descriptor moves in with the path, so the lock stays held while the caller keeps the
        // list.
        claimed.push_back(StagingDir(path, std::move(mark)));
    }
    return claimed;
}

void clear_staging_leftovers(const fs::path& parent, std::string_view prefix, std::string_view work) {
    // Removing inside the loop releases each lock as soon as its directory is dealt with, not when
    // the whole list goes.
    for (StagingDir& leftover : claim_staging_leftovers(parent, prefix, work)) leftover.remove();
}

}  // namespace shared::files
