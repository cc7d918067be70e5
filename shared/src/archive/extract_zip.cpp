#include "archive/extract_zip.hpp"

#include <archive.h>
#include <archive_entry.h>
#include <fcntl.h>

#include <optional>
#include <string>
#include <string_view>

#include <fmt/format.h>

#include "archive/tree_writer.hpp"
#include "archive/zip_directory.hpp"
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
    const detail::ZipDirectoryNotes notes = detail::read_zip_directory(*bytes);
    TRY(detail::check_declared_entries(notes.declared_entries, kNativesUnpackLimits));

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
        TRY(writer.count_entry(entry));

        const char* raw_name = archive_entry_pathname(entry);
        const std::string name(raw_name != nullptr ? raw_name : "");
        if (notes.cut_at_nul.contains(name)) continue;
        const std::optional<fs::path> inside = enclosed_name(name);
        if (!inside || inside->empty()) continue;
        const bool directory = name.ends_with('/') || name.ends_with('\\');
        // Only files and directories are unpacked: a link, a pipe, a device or a socket is skipped
        // as a name that leaves the directory is, and never becomes a file.
        const auto type = archive_entry_filetype(entry);
        if (!directory && ((type != AE_IFREG && type != AE_IFDIR) || notes.pipes.contains(name))) continue;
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
