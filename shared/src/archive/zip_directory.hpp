#pragma once

// What the central directory of a ZIP archive tells of its entries beyond what libarchive's
// reader hands out.

#include <cstdint>
#include <set>
#include <string>
#include <string_view>

namespace shared::archive::detail {

// Entries by the name libarchive gives them: cut at a NUL byte, with "\" read as "/".
struct ZipDirectoryNotes {
    // The names that hold a NUL byte: libarchive ends a name there, so "a\0b" comes out as "a".
    std::set<std::string> cut_at_nul;
    // The names whose Unix mode marks a pipe: libarchive hands such an entry out as a regular file.
    std::set<std::string> pipes;
    // How many entries the directory's end record declares: libarchive reads the whole directory
    // into memory before it hands out the first entry, so a limit on entries is checked on this
    // first.
    std::uint64_t declared_entries = 0;
};

// The notes on the archive `zip`; none when its directory cannot be found, as then libarchive
// fails to read the archive too.
ZipDirectoryNotes read_zip_directory(std::string_view zip);

}  // namespace shared::archive::detail
