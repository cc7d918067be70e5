#pragma once

#include <cstdint>
#include <filesystem>
#include <stop_token>
#include <string_view>

#include "error/result.hpp"

namespace shared::archive {

enum class ArchiveFormat { TarGz, Zip };

enum class ArchiveError { UnsafeEntry, UnsupportedEntry, TooLarge };

constexpr std::string_view error_message(ArchiveError error) {
    switch (error) {
        case ArchiveError::UnsafeEntry: return "Archive entry leaves the target directory";
        case ArchiveError::UnsupportedEntry: return "Archive entry of an unsupported type";
        case ArchiveError::TooLarge: return "Archive is larger unpacked than its limit";
    }
    return "";
}

// The most an unpacking writes: each file's bytes (as far as they reach, holes included), all
// files together, and the number of entries. An archive past any of them fails with
// ArchiveError::TooLarge before the bytes that would pass a limit are written, or before anything
// is made for the entry past the number, so a small archive that unpacks to gigabytes or to
// millions of empty files (a compression bomb) takes no more room than this.
struct UnpackLimits {
    std::uint64_t entry_bytes;
    std::uint64_t total_bytes;
    // Every entry the archive holds counts, also one that is skipped: reading an entry costs time
    // whatever becomes of it, and a tar.gz of millions of entries that are all skipped is small.
    std::uint64_t entries;
};

inline constexpr std::uint64_t kMebibyte = std::uint64_t{1} << 20;

// A Java runtime: a real one's largest file (its module image) is under 150 MiB, the whole runtime
// under 400 MiB, and its entries a few hundred to a couple of thousand.
inline constexpr UnpackLimits kRuntimeUnpackLimits{.entry_bytes = 512 * kMebibyte, .total_bytes = 1024 * kMebibyte, .entries = 50'000};
// A native library archive: a few MiB unpacked, in a handful to tens of entries.
inline constexpr UnpackLimits kNativesUnpackLimits{.entry_bytes = 128 * kMebibyte, .total_bytes = 256 * kMebibyte, .entries = 1'000};
// The launcher's own update: tens of MiB unpacked, in a few entries.
inline constexpr UnpackLimits kUpdateUnpackLimits{.entry_bytes = 512 * kMebibyte, .total_bytes = 1024 * kMebibyte, .entries = 10'000};

// Both functions below read with libarchive and write the entries themselves, relative to
// directory descriptors: nothing is ever written through a symbolic link or outside the target
// directory, set-id and sticky bits are never set, owners never restored, and a later entry of a
// name replaces an earlier one (a link itself, never what it points to). libarchive's own disk
// writer is not used: it sets the process-wide umask to 0 around every entry, so files other
// threads create meanwhile could come out world-writable.

// Unpacks the archive file into `dest`, a directory that exists and that nobody else writes to,
// for a runtime that is checked before use. Entries are regular files, directories, symbolic links
// and hard links; each gets its permission bits less the umask (directories stay open to their
// owner). An entry whose path is absolute or climbs with "..", that would be written through a
// link, a link that resolves outside `dest`, or an entry of another type (a device, a pipe, a
// socket; in a ZIP the Unix type its attributes give, a pipe there refused before anything is
// written) fails the call with ArchiveError, as does a damaged archive with the reader's message,
// and so does an archive past `limits`. What was unpacked before a failure stays; the caller
// removes `dest`.
// Stops with RuntimeError::Cancelled between entries and between the blocks of one.
Status unpack(const std::filesystem::path& archive_path, ArchiveFormat format, const std::filesystem::path& dest,
              UnpackLimits limits, const std::stop_token& token);

// Unpacks a gzip-compressed tar archive held in memory into `dir`, which must exist. Files keep
// their permission bits exactly (never set-id or sticky bits) and modification times.
//
// Nothing is written outside `dir`: a leading "/" is dropped, an entry whose path (or hard-link
// target) holds a ".." step is skipped, and an entry that would be written through a symbolic
// link fails the unpacking. Devices, FIFOs and sockets are skipped. An archive past
// kUpdateUnpackLimits (its entries counted whether skipped or not) fails with
// ArchiveError::TooLarge.
Status unpack_tar_gz(std::string_view bytes, const std::filesystem::path& dir);

}  // namespace shared::archive
