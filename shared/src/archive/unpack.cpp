#include "archive/unpack.hpp"

#include <archive.h>
#include <archive_entry.h>

#include <memory>
#include <optional>
#include <string>

#include <fmt/format.h>

#include "utils/quote_debug.hpp"

namespace shared::archive {

namespace fs = std::filesystem;

namespace {

struct ReaderDeleter {
    void operator()(struct archive* reader) const { archive_read_free(reader); }
};
struct WriterDeleter {
    void operator()(struct archive* writer) const { archive_write_free(writer); }
};
using Reader = std::unique_ptr<struct archive, ReaderDeleter>;
using Writer = std::unique_ptr<struct archive, WriterDeleter>;

// Paths are rewritten below the (canonical) directory before they reach the writer, so the
// writer's own absolute-path refusal is not used; its ".." and symbolic-link checks stay on as a
// second line behind ours.
constexpr int kWriteFlags = ARCHIVE_EXTRACT_PERM | ARCHIVE_EXTRACT_TIME | ARCHIVE_EXTRACT_SECURE_NODOTDOT |
                            ARCHIVE_EXTRACT_SECURE_SYMLINKS;

// libarchive's message, with the system's error as cause when it names one (so callers can tell
// a read-only file system from a damaged archive).
Error library_error(struct archive* handle, std::string what) {
    const char* text = archive_error_string(handle);
    Error error = Error(std::move(what)).caused_by(Error(text != nullptr ? text : "unknown error"));
    if (const int number = archive_errno(handle); number > 0) return std::move(error).caused_by(Error::from_errno(number));
    return error;
}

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

Status copy_data(struct archive* reader, struct archive* writer, const std::string& name) {
    for (;;) {
        const void* block = nullptr;
        size_t size = 0;
        la_int64_t offset = 0;
        const int read = archive_read_data_block(reader, &block, &size, &offset);
        if (read == ARCHIVE_EOF) return {};
        if (read < ARCHIVE_WARN) return library_error(reader, fmt::format("Failed to read {}", name));
        if (archive_write_data_block(writer, block, size, offset) < ARCHIVE_WARN) {
            return library_error(writer, fmt::format("Failed to write {}", name));
        }
    }
}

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
