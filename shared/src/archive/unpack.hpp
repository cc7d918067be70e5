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

// The most an unpacking writes: each file's bytes (as far as they reach, holes included) and all
// files together. An archive past either fails with ArchiveError::TooLarge before the bytes that
// would pass the limit are written, so a small archive that unpacks to gigabytes (a compression
// bomb) takes no more room than this.
struct UnpackLimits {
    std::uint64_t entry_bytes;
    std::uint64_t total_bytes;
};

inline constexpr std::uint64_t kMebibyte = std::uint64_t{1} << 20;

// A Java runtime: a real one's largest file (its module image) is under 150 MiB, and the whole
// runtime under 400 MiB.
inline constexpr UnpackLimits kRuntimeUnpackLimits{512 * kMebibyte, 1024 * kMebibyte};
// A native library archive: a few MiB unpacked.
inline constexpr UnpackLimits kNativesUnpackLimits{128 * kMebibyte, 256 * kMebibyte};
// The launcher's own update: tens of MiB unpacked.
inline constexpr UnpackLimits kUpdateUnpackLimits{512 * kMebibyte, 1024 * kMebibyte};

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
// link, a link that resolves outside `dest`, or an entry of another type (a device, a pipe) fails
// the call with ArchiveError, as does a damaged archive with the reader's message, and so does an
// archive past `limits`. What was unpacked before a failure stays; the caller removes `dest`.
// Stops with RuntimeError::Cancelled between entries and between the blocks of one.
Status unpack(const std::filesystem::path& archive_path, ArchiveFormat format, const std::filesystem::path& dest,
              UnpackLimits limits, const std::stop_token& token);

// Unpacks a gzip-compressed tar archive held in memory into `dir`, which must exist. Files keep
// their permission bits exactly (never set-id or sticky bits) and modification times.
//
// Nothing is written outside `dir`: a leading "/" is dropped, an entry whose path (or hard-link
// target) holds a ".." step is skipped, and an entry that would be written through a symbolic
// link fails the unpacking. Devices, FIFOs and sockets are skipped. An archive past
// kUpdateUnpackLimits fails with ArchiveError::TooLarge.
Status unpack_tar_gz(std::string_view bytes, const std::filesystem::path& dir);

}  // namespace shared::archive
