#include "archive/extract_zip.hpp"

#include <archive.h>
#include <archive_entry.h>
#include <fcntl.h>

#include <algorithm>
#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <string_view>

#include <fmt/format.h>

#include "archive/tree_writer.hpp"
#include "files/file_descriptor.hpp"
#include "files/file_io.hpp"
#include "utils/quote_debug.hpp"

namespace shared::archive {

namespace fs = std::filesystem;
using detail::library_error;
using detail::Reader;
using detail::system_error;
using detail::TreeWriter;

namespace {

// Entries get these bits, less the umask, whatever the archive stores.
constexpr mode_t kFileMode = 0666;
constexpr mode_t kDirectoryMode = 0777;

std::uint64_t little_endian(std::string_view bytes, std::size_t at, std::size_t width) {
    std::uint64_t value = 0;
    for (std::size_t i = width; i > 0; --i) value = (value << 8) | static_cast<unsigned char>(bytes[at + i - 1]);
    return value;
}

// The names in the central directory that hold a NUL byte, each cut at that byte with "\" read as
// "/" (as libarchive, which ends a name at a NUL, hands them out). Nothing when the directory
// cannot be found: then libarchive fails to read the archive too.
std::set<std::string> names_cut_at_nul(std::string_view zip) {
    constexpr std::string_view kEnd("PK\x05\x06", 4), kEnd64Locator("PK\x06\x07", 4), kEnd64("PK\x06\x06", 4);
    constexpr std::string_view kEntry("PK\x01\x02", 4);
    constexpr std::size_t kEndSize = 22, kEntrySize = 46, kLongestComment = 0xFFFF;
    std::set<std::string> cut;
    if (zip.size() < kEndSize) return cut;
    const std::size_t lowest = zip.size() - kEndSize - std::min(zip.size() - kEndSize, kLongestComment);
    std::size_t end = zip.size() - kEndSize + 1;
    do {
        --end;
    } while (end > lowest && zip.substr(end, 4) != kEnd);
    if (zip.substr(end, 4) != kEnd) return cut;

    std::uint64_t entries = little_endian(zip, end + 10, 2);
    std::uint64_t offset = little_endian(zip, end + 16, 4);
    if ((entries == 0xFFFF || offset == 0xFFFFFFFF) && end >= 20 && zip.substr(end - 20, 4) == kEnd64Locator) {
        const std::uint64_t end64 = little_endian(zip, end - 20 + 8, 8);
        if (zip.size() < 56 || end64 > zip.size() - 56 || zip.substr(end64, 4) != kEnd64) return cut;
        entries = little_endian(zip, end64 + 32, 8);
        offset = little_endian(zip, end64 + 48, 8);
    }
    for (std::uint64_t i = 0; i < entries; ++i) {
        if (offset > zip.size() || zip.size() - offset < kEntrySize || zip.substr(offset, 4) != kEntry) break;
        const std::size_t name_length = little_endian(zip, offset + 28, 2);
        const std::size_t rest = little_endian(zip, offset + 30, 2) + little_endian(zip, offset + 32, 2);
        if (zip.size() - offset - kEntrySize < name_length) break;
        const std::string_view name = zip.substr(offset + kEntrySize, name_length);
        if (const std::size_t nul = name.find('\0'); nul != std::string_view::npos) {
            std::string before(name.substr(0, nul));
            std::replace(before.begin(), before.end(), '\\', '/');
            cut.insert(std::move(before));
        }
        offset += kEntrySize + name_length + rest;
    }
    return cut;
}

// The entry's name as a path below the directory: "." steps dropped and ".." steps resolved;
// nothing for an absolute name or one that climbs above the directory.
std::optional<fs::path> enclosed_name(std::string_view name) {
    const fs::path path(name);
    if (path.has_root_path()) return std::nullopt;
    fs::path inside;
    for (const fs::path& step : path) {
        if (step.empty() || step == ".") continue;
        if (step == "..") {
            if (inside.empty()) return std::nullopt;
            inside = inside.parent_path();
            continue;
        }
        inside /= step;
    }
    return inside;
}

}  // namespace

Status extract_zip(const fs::path& archive_path, const fs::path& dir) {
    auto bytes = files::read_file(archive_path);
    if (!bytes) {
        return Error(fmt::format("Failed to open {}", utils::quote_debug(archive_path.string()))).caused_by(std::move(bytes).error());
    }
    files::FileDescriptor root(::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!root.valid()) return system_error("Failed to open", dir.native(), errno);
    // Below the directory nothing is written through a link already on disk: a link where a file
    // goes is replaced, one on the way to an entry fails it.
    TreeWriter writer(std::move(root), {.refuse_unsafe = true, .exact_permissions = false}, kNativesUnpackLimits);
    const std::set<std::string> cut_names = names_cut_at_nul(*bytes);

    Reader reader(archive_read_new());
    if (!reader) return Error("Failed to set up the archive reader");
    // The seekable reader works from the central directory, the only place that holds the Unix
    // file type marking a symbolic link.
    archive_read_support_format_zip_seekable(reader.get());
    const std::string archive_name = utils::quote_debug(archive_path.string());
    if (archive_read_open_memory(reader.get(), bytes->data(), bytes->size()) != ARCHIVE_OK) {
        return library_error(reader.get(), fmt::format("Failed to read {}", archive_name));
    }

    for (;;) {
        archive_entry* entry = nullptr;
        const int next = archive_read_next_header(reader.get(), &entry);
        if (next == ARCHIVE_EOF) break;
        if (next < ARCHIVE_WARN) return library_error(reader.get(), fmt::format("Failed to read {}", archive_name));

        const char* raw_name = archive_entry_pathname(entry);
        const std::string name(raw_name != nullptr ? raw_name : "");
        if (cut_names.contains(name)) continue;
        const std::optional<fs::path> inside = enclosed_name(name);
        if (!inside || inside->empty()) continue;
        const bool directory = name.ends_with('/') || name.ends_with('\\');
        if (!directory && archive_entry_filetype(entry) == AE_IFLNK) continue;
        if (!directory && archive_entry_is_data_encrypted(entry) != 0) {
            return Error(fmt::format("Failed to read {}: the entry is encrypted", utils::quote_excerpt(name)));
        }
        archive_entry_set_pathname(entry, inside->c_str());
        archive_entry_set_filetype(entry, directory ? AE_IFDIR : AE_IFREG);
        archive_entry_set_perm(entry, directory ? kDirectoryMode : kFileMode);
        archive_entry_set_symlink(entry, nullptr);
        archive_entry_set_hardlink(entry, nullptr);
        TRY(writer.write_entry(reader.get(), entry));
    }
    return writer.finish();
}

}  // namespace shared::archive
