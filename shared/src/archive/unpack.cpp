#include "archive/unpack.hpp"

#include <archive.h>
#include <archive_entry.h>

#include <algorithm>
#include <memory>

#include <fmt/format.h>

#include "runtime/cancelled.hpp"
#include "utils/quote_debug.hpp"

namespace shared::archive {

namespace fs = std::filesystem;

namespace {

struct ReaderDeleter {
    void operator()(::archive* reader) const { archive_read_free(reader); }
};
struct WriterDeleter {
    void operator()(::archive* writer) const { archive_write_free(writer); }
};
using Reader = std::unique_ptr<::archive, ReaderDeleter>;
using Writer = std::unique_ptr<::archive, WriterDeleter>;

Error library_error(::archive* handle, std::string_view what) {
    const char* detail = archive_error_string(handle);
    return Error(fmt::format("{}: {}", what, detail != nullptr ? detail : "unknown error"));
}

Error unsafe(std::string_view name, std::string_view why) {
    return Error(ArchiveError::UnsafeEntry, fmt::format("Refusing archive entry {}: {}", utils::quote_debug(name), why));
}

// Whether `path` (as an archive names it) stays below the directory it is taken against: relative,
// and never climbing with "..".
bool stays_below(const fs::path& path) {
    if (path.empty() || path.is_absolute()) return false;
    return std::none_of(path.begin(), path.end(), [](const fs::path& part) { return part == ".."; });
}

// Whether `path` lies at or below `root`; both are absolute and normal.
bool is_within(const fs::path& path, const fs::path& root) {
    auto [root_end, path_end] = std::mismatch(root.begin(), root.end(), path.begin(), path.end());
    return root_end == root.end() || (std::next(root_end) == root.end() && root_end->empty());
}

Result<Reader> open_reader(const fs::path& archive_path, ArchiveFormat format) {
    Reader reader(archive_read_new());
    if (!reader) return Error("Failed to create an archive reader");
    if (format == ArchiveFormat::TarGz) {
        archive_read_support_filter_gzip(reader.get());
        archive_read_support_format_tar(reader.get());
    } else {
        archive_read_support_format_zip(reader.get());
    }
    if (archive_read_open_filename(reader.get(), archive_path.c_str(), 64 * 1024) != ARCHIVE_OK) {
        return library_error(reader.get(), fmt::format("Failed to open archive {}", utils::quote_debug(archive_path.native())));
    }
    return reader;
}

Result<Writer> open_writer() {
    Writer writer(archive_write_disk_new());
    if (!writer) return Error("Failed to create an archive writer");
    // Without ARCHIVE_EXTRACT_PERM and ARCHIVE_EXTRACT_OWNER the writer applies the umask and drops
    // owners and set-id bits. Entry paths are made absolute below `dest` here, so the check for
    // absolute entry paths is done on the entries themselves.
    archive_write_disk_set_options(writer.get(), ARCHIVE_EXTRACT_SECURE_NODOTDOT | ARCHIVE_EXTRACT_SECURE_SYMLINKS);
    return writer;
}

// Checks one entry and points it below `dest`.
Status place_entry(archive_entry* entry, const fs::path& dest) {
    const char* raw_name = archive_entry_pathname(entry);
    if (raw_name == nullptr) return Error(ArchiveError::UnsupportedEntry, "Archive entry without a readable name");
    const fs::path name = raw_name;
    if (!stays_below(name)) return unsafe(raw_name, "it leaves the target directory");

    if (const char* linked = archive_entry_hardlink(entry)) {
        if (!stays_below(linked)) return unsafe(raw_name, "its hard link leaves the target directory");
        archive_entry_set_hardlink(entry, (dest / linked).c_str());
    } else {
        switch (archive_entry_filetype(entry)) {
            case AE_IFREG:
            case AE_IFDIR:
                break;
            case AE_IFLNK: {
                const char* target = archive_entry_symlink(entry);
                if (target == nullptr || !stays_below((name.parent_path() / target).lexically_normal())) {
                    return unsafe(raw_name, "its symbolic link leaves the target directory");
                }
                break;
            }
            default:
                return Error(ArchiveError::UnsupportedEntry,
                             fmt::format("Refusing archive entry {}: not a file, directory or link", utils::quote_debug(raw_name)));
        }
    }
    archive_entry_set_pathname(entry, (dest / name).c_str());
    return {};
}

Status copy_data(::archive* reader, ::archive* writer) {
    while (true) {
        const void* block = nullptr;
        std::size_t size = 0;
        la_int64_t offset = 0;
        const int read = archive_read_data_block(reader, &block, &size, &offset);
        if (read == ARCHIVE_EOF) return {};
        if (read < ARCHIVE_WARN) return library_error(reader, "Failed to read archive");
        if (archive_write_data_block(writer, block, size, offset) < ARCHIVE_WARN) return library_error(writer, "Failed to write file");
    }
}

// Links are checked as they come, one at a time; a chain of them can still lead out, so every
// link is resolved once everything is in place.
Status check_links(const fs::path& dest) {
    std::error_code ec;
    for (fs::recursive_directory_iterator it(dest, ec), end; it != end && !ec; it.increment(ec)) {
        if (!it->is_symlink(ec)) continue;
        const fs::path resolved = fs::weakly_canonical(it->path(), ec);
        if (ec || !is_within(resolved, dest)) return unsafe(it->path().lexically_relative(dest).native(), "its symbolic link leaves the target directory");
    }
    if (ec) return Error::system(fmt::format("Failed to list {}", utils::quote_debug(dest.native())), ec);
    return {};
}

}  // namespace

Status unpack(const fs::path& archive_path, ArchiveFormat format, const fs::path& dest_dir, const std::stop_token& token) {
    std::error_code ec;
    // Without links above it: the writer refuses to write through any link on an entry's path.
    const fs::path dest = fs::canonical(dest_dir, ec);
    if (ec) return Error::system(fmt::format("Failed to open {}", utils::quote_debug(dest_dir.native())), ec);
    Reader reader = TRY(open_reader(archive_path, format));
    Writer writer = TRY(open_writer());

    while (true) {
        if (token.stop_requested()) return runtime::RuntimeError::Cancelled;
        archive_entry* entry = nullptr;
        const int next = archive_read_next_header(reader.get(), &entry);
        if (next == ARCHIVE_EOF) break;
        if (next < ARCHIVE_WARN) return library_error(reader.get(), "Failed to read archive");
        TRY(place_entry(entry, dest));
        if (archive_write_header(writer.get(), entry) < ARCHIVE_WARN) return library_error(writer.get(), "Failed to unpack archive entry");
        if (archive_entry_size(entry) > 0) TRY(copy_data(reader.get(), writer.get()));
        if (archive_write_finish_entry(writer.get()) < ARCHIVE_WARN) return library_error(writer.get(), "Failed to unpack archive entry");
    }
    // Closing sets the directories' final permissions.
    if (archive_write_close(writer.get()) != ARCHIVE_OK) return library_error(writer.get(), "Failed to unpack archive");
    return check_links(dest);
}

}  // namespace shared::archive
