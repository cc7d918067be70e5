#pragma once

// What the archive readers share: libarchive's reader handle and errors, and the writer that
// creates entries below one directory relative to directory descriptors, never through a link.

#include <archive.h>
#include <archive_entry.h>
#include <sys/types.h>
#include <time.h>

#include <array>
#include <memory>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>
#include <vector>

#include "archive/unpack.hpp"
#include "error/result.hpp"
#include "files/file_descriptor.hpp"

namespace shared::archive::detail {

struct ReaderDeleter {
    void operator()(struct archive* reader) const { archive_read_free(reader); }
};
using Reader = std::unique_ptr<struct archive, ReaderDeleter>;

// libarchive's message, with the system's error as cause when it names one (so callers can tell
// a read-only file system from a damaged archive).
Error library_error(struct archive* handle, std::string what);

// The system's error `error` under "<what> <name>" (the name quoted).
Error system_error(std::string_view what, std::string_view name, int error);

// ArchiveError::UnsafeEntry for the entry `name`, because of `why`.
Error unsafe(std::string_view name, std::string_view why);

// ArchiveError::UnsupportedEntry for the entry `name`, neither a file, a directory nor a link.
Error unsupported(std::string_view name);

// ArchiveError::TooLarge for a ZIP whose central directory declares `declared` entries, past
// `limits`; nothing when it declares no more.
Status check_declared_entries(std::uint64_t declared, const UnpackLimits& limits);

// How an unpacking treats what it is given.
struct Policy {
    // An entry that would leave the directory (or is of another type) fails the unpacking, and so
    // does a link that points out; otherwise such entries are skipped (a leading "/" dropped) and
    // links may point anywhere (nothing is ever written through them).
    bool refuse_unsafe;
    // Permission bits and times exactly as the archive has them; otherwise permission bits less
    // the umask, directories open to their owner, and no times.
    bool exact_permissions;
};

// Creates the entries below one directory, always relative to descriptors opened from it, step by
// step without following links. Something standing at an entry's name is replaced (a link
// itself, never what it points to); a link or a file on the way to an entry fails it. Files are
// written within `limits` (whatever the policy), and a stop of `token` ends the writing of a file
// between two of its blocks with RuntimeError::Cancelled. The entries are counted by the reading
// loop, which hands every entry it reads to count_entry, the ones it skips too.
class TreeWriter {
public:
    TreeWriter(files::FileDescriptor root, Policy policy, UnpackLimits limits, std::stop_token token = {})
        : root_(std::move(root)), policy_(policy), limits_(limits), token_(std::move(token)) {}

    // Counts an entry the reader has handed out, whether it is written or skipped: past
    // `limits.entries`, ArchiveError::TooLarge.
    Status count_entry(archive_entry* entry);

    // Writes the reader's current entry: a file (with the reader's data), a directory, a
    // symbolic link or a hard link.
    Status write_entry(struct archive* reader, archive_entry* entry);

    // Gives the directories their final permission bits and times, innermost first.
    Status finish();

private:
    struct Directory {
        std::vector<std::string> steps;
        mode_t mode;
        std::optional<std::array<timespec, 2>> times;
        std::string name;
    };

    // Under the lenient policy a refused entry is skipped.
    Status refuse(Error error) const;
    // Opens the directory made of the first `count` steps, creating what is missing; a link or a
    // file on the way fails.
    Result<files::FileDescriptor> open_dir(const std::vector<std::string>& steps, std::size_t count, std::string_view entry) const;
    Status write_file(struct archive* reader, archive_entry* entry, int dir, const std::string& name, std::string_view shown,
                      mode_t mode, const std::optional<std::array<timespec, 2>>& times);
    // Fails when a file reaching `extent` bytes would pass a limit.
    Status check_extent(std::uint64_t extent, std::string_view shown) const;

    files::FileDescriptor root_;
    Policy policy_;
    UnpackLimits limits_;
    std::stop_token token_;
    std::uint64_t written_ = 0;  // the extents of the files written so far, together
    std::uint64_t entries_ = 0;  // the entries counted so far
    std::vector<Directory> directories_;
};

}  // namespace shared::archive::detail
