#pragma once

#include <filesystem>
#include <stop_token>
#include <string_view>

#include "error/result.hpp"

namespace shared::archive {

enum class ArchiveFormat { TarGz, Zip };

enum class ArchiveError { UnsafeEntry, UnsupportedEntry };

constexpr std::string_view error_message(ArchiveError error) {
    switch (error) {
        case ArchiveError::UnsafeEntry: return "Archive entry leaves the target directory";
        case ArchiveError::UnsupportedEntry: return "Archive entry of an unsupported type";
    }
    return "";
}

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
// the call with ArchiveError, as does a damaged archive with the reader's message. What was
// unpacked before a failure stays; the caller removes `dest`. Stops with RuntimeError::Cancelled
// between entries.
Status unpack(const std::filesystem::path& archive_path, ArchiveFormat format, const std::filesystem::path& dest,
              const std::stop_token& token);

// Unpacks a gzip-compressed tar archive held in memory into `dir`, which must exist. Files keep
// their permission bits exactly (never set-id or sticky bits) and modification times.
//
// Nothing is written outside `dir`: a leading "/" is dropped, an entry whose path (or hard-link
// target) holds a ".." step is skipped, and an entry that would be written through a symbolic
// link fails the unpacking. Devices, FIFOs and sockets are skipped.
Status unpack_tar_gz(std::string_view bytes, const std::filesystem::path& dir);

}  // namespace shared::archive
