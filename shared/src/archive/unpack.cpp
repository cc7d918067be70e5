#include "archive/unpack.hpp"

#include <archive.h>
#include <archive_entry.h>

#include <memory>
#include <optional>
#include <string>

#include <fmt/format.h>

#include "archive/libarchive_support.hpp"
#include "utils/quote_debug.hpp"

namespace shared::archive {

namespace fs = std::filesystem;
using detail::copy_data;
using detail::library_error;
using detail::Reader;
using detail::Writer;

namespace {

// Paths are rewritten below the (canonical) directory before they reach the writer, so the
// writer's own absolute-path refusal is not used; its ".." and symbolic-link checks stay on as a
// second line behind ours.
constexpr int kWriteFlags = ARCHIVE_EXTRACT_PERM | ARCHIVE_EXTRACT_TIME | ARCHIVE_EXTRACT_SECURE_NODOTDOT |
                            ARCHIVE_EXTRACT_SECURE_SYMLINKS;

// The entry's path below the directory: without root or "." steps; nothing when it holds "..".
std::optional<fs::path> relative_inside(const char* name) {
    fs::path inside;
    for (const fs::path& step : fs::path(name)) {
        if (step == "..") return std::nullopt;
        if (step.empty() || step == "." || step == step.root_directory()) continue;
        inside /= step;
    }
    return inside;
}

bool is_special(mode_t type) { return type != AE_IFREG && type != AE_IFDIR && type != AE_IFLNK; }

}  // namespace

Status unpack_tar_gz(std::string_view bytes, const fs::path& dir) {
    std::error_code ec;
    // Canonical, so that the writer's symbolic-link check (which walks the whole path) only ever
    // meets links the archive made.
    const fs::path root = fs::canonical(dir, ec);
    if (ec) return Error::system(fmt::format("Failed to open {}", utils::quote_debug(dir.string())), ec);

    Reader reader(archive_read_new());
    Writer writer(archive_write_disk_new());
    if (!reader || !writer) return Error("Failed to set up the archive reader");
    archive_read_support_filter_gzip(reader.get());
    archive_read_support_format_tar(reader.get());
    archive_write_disk_set_options(writer.get(), kWriteFlags);
    if (archive_read_open_memory(reader.get(), bytes.data(), bytes.size()) != ARCHIVE_OK) {
        return library_error(reader.get(), "Failed to read the archive");
    }

    for (;;) {
        archive_entry* entry = nullptr;
        const int next = archive_read_next_header(reader.get(), &entry);
        if (next == ARCHIVE_EOF) break;
        if (next < ARCHIVE_WARN) return library_error(reader.get(), "Failed to read the archive");

        const char* raw_name = archive_entry_pathname(entry);
        const std::string name = utils::quote_debug(raw_name != nullptr ? raw_name : "");
        const std::optional<fs::path> inside = relative_inside(raw_name != nullptr ? raw_name : "");
        if (!inside || inside->empty()) continue;
        // A hard link's own type is not told (tar keeps only the permission bits for it).
        if (const char* link = archive_entry_hardlink(entry); link != nullptr) {
            const std::optional<fs::path> target = relative_inside(link);
            if (!target || target->empty()) continue;
            archive_entry_set_hardlink(entry, (root / *target).c_str());
        } else if (is_special(archive_entry_filetype(entry))) {
            continue;
        }
        archive_entry_set_pathname(entry, (root / *inside).c_str());
        archive_entry_set_perm(entry, archive_entry_perm(entry) & 0777);

        if (archive_write_header(writer.get(), entry) < ARCHIVE_WARN) {
            return library_error(writer.get(), fmt::format("Failed to unpack {}", name));
        }
        if (archive_entry_size(entry) > 0) TRY(copy_data(reader.get(), writer.get(), name));
        if (archive_write_finish_entry(writer.get()) < ARCHIVE_WARN) {
            return library_error(writer.get(), fmt::format("Failed to unpack {}", name));
        }
    }
    // Directories get their permissions and times here, after everything inside them is written.
    if (archive_write_close(writer.get()) < ARCHIVE_WARN) return library_error(writer.get(), "Failed to finish unpacking");
    return {};
}

}  // namespace shared::archive
