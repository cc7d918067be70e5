#pragma once

#include <filesystem>
#include <string_view>

#include "error/result.hpp"

namespace shared::archive {

// Unpacks a gzip-compressed tar archive held in memory into `dir`, which must exist. Files keep
// their permission bits (never set-id or sticky bits, never owners) and modification times; an
// existing file of the same name is replaced.
//
// Nothing is written outside `dir`: a leading "/" is dropped, an entry whose path (or hard-link
// target) holds a ".." step is skipped, and an entry that would be written through a symbolic
// link fails the unpacking. Devices, FIFOs and sockets are skipped.
Status unpack_tar_gz(std::string_view bytes, const std::filesystem::path& dir);

}  // namespace shared::archive
