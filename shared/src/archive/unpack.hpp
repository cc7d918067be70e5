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

// Unpacks every entry of the archive into `dest`, a directory that exists and that nobody else
// writes to. Entries are regular files, directories, symbolic links and hard links; each keeps
// its permission bits less the umask (directories stay open to their owner), never its owner or
// set-id bits; a later entry of the same name replaces an earlier one. An entry whose path is
// absolute or climbs with "..", that would be written through a symbolic link, a link that
// resolves outside `dest`, or an entry of another type (a device, a pipe) fails the call with
// ArchiveError, as does a damaged archive with the reader's message. What was unpacked before a
// failure stays; the caller removes `dest`. Stops with RuntimeError::Cancelled between entries.
//
// libarchive reads the archive; the files are written here, relative to directory descriptors,
// because its disk writer briefly sets the process-wide umask to 0 for every entry, which would
// let files that other threads create meanwhile come out world-writable.
Status unpack(const std::filesystem::path& archive_path, ArchiveFormat format, const std::filesystem::path& dest,
              const std::stop_token& token);

}  // namespace shared::archive
