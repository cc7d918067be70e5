/*
 * Reads a ZIP's central directory straight from its bytes. It finds the end record from the back,
 * turns to the ZIP64 record when the plain fields are at their maximum, then walks the entries and
 * collects the names of pipes and of entries cut at a NUL. Malformed input raises no error:
 * parsing stops and the notes gathered so far are returned.
 */
#include "archive/zip_directory.hpp"

#include <sys/stat.h>

#include <algorithm>
#include <cstdint>

namespace shared::archive::detail {

namespace {

// Takes the highest byte first, so the bytes 34 12 give 0x1234. The caller must have checked that
// at + width lies within `bytes`.
std::uint64_t little_endian(std::string_view bytes, std::size_t at, std::size_t width) {
    std::uint64_t value = 0;
    for (std::size_t i = width; i > 0; --i) value = (value << 8) | static_cast<unsigned char>(bytes[at + i - 1]);
    return value;
}

constexpr unsigned kUnixSystem = 3;  // the "version made by" whose external attributes hold a Unix mode

}  // namespace

ZipDirectoryNotes read_zip_directory(std::string_view zip) {
    constexpr std::string_view kEnd("PK\x05\x06", 4), kEnd64Locator("PK\x06\x07", 4), kEnd64("PK\x06\x06", 4);
    constexpr std::string_view kEntry("PK\x01\x02", 4);
    constexpr std::size_t kEndSize = 22, kEntrySize = 46, kLongestComment = 0xFFFF;
    ZipDirectoryNotes notes;
    if (zip.size() < kEndSize) return notes;
    // A comment of up to 65535 bytes may follow the 22-byte end record; the min keeps the
    // subtraction from wrapping, so a 100-byte archive is searched down to 0.
    const std::size_t lowest = zip.size() - kEndSize - std::min(zip.size() - kEndSize, kLongestComment);
    std::size_t end = zip.size() - kEndSize + 1;
    do {
        --end;
    } while (end > lowest && zip.substr(end, 4) != kEnd);
    if (zip.substr(end, 4) != kEnd) return notes;

    std::uint64_t entries = little_endian(zip, end + 10, 2);
    std::uint64_t offset = little_endian(zip, end + 16, 4);
    if ((entries == 0xFFFF || offset == 0xFFFFFFFF) && end >= 20 && zip.substr(end - 20, 4) == kEnd64Locator) {
        const std::uint64_t end64 = little_endian(zip, end - 20 + 8, 8);
        // Comparing with size - 56, after checking the size, avoids the overflow that end64 + 56
        // could have.
        if (zip.size() < 56 || end64 > zip.size() - 56 || zip.substr(end64, 4) != kEnd64) return notes;
        entries = little_endian(zip, end64 + 32, 8);
        offset = little_endian(zip, end64 + 48, 8);
    }
    notes.declared_entries = entries;
    for (std::uint64_t i = 0; i < entries; ++i) {
        // Each round moves on by at least 46 bytes, so an inflated entry count ends here once the
        // data runs out.
        if (offset > zip.size() || zip.size() - offset < kEntrySize || zip.substr(offset, 4) != kEntry) break;
        const std::size_t name_length = little_endian(zip, offset + 28, 2);
        const std::size_t rest = little_endian(zip, offset + 30, 2) + little_endian(zip, offset + 32, 2);
        if (zip.size() - offset - kEntrySize < name_length) break;
        const std::string_view stored = zip.substr(offset + kEntrySize, name_length);
        const std::size_t nul = stored.find('\0');
        std::string name(stored.substr(0, nul));
        std::replace(name.begin(), name.end(), '\\', '/');
        const bool unix_mode = little_endian(zip, offset + 5, 1) == kUnixSystem;
        // The Unix mode is the upper half of the 32-bit external attributes.
        const auto mode = static_cast<mode_t>(little_endian(zip, offset + 38, 4) >> 16);
        if (unix_mode && S_ISFIFO(mode)) notes.pipes.insert(name);
        if (nul != std::string_view::npos) notes.cut_at_nul.insert(std::move(name));
        offset += kEntrySize + name_length + rest;
    }
    return notes;
}

}  // namespace shared::archive::detail
