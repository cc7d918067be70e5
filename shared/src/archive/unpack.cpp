/*
 * Unpacks tar.gz and ZIP archives through libarchive into an existing directory. Both entry points
 * build a reader, open it on a file or on memory, and hand it to one shared loop, which passes
 * each entry to a TreeWriter working from a descriptor of the target. They differ in the policy
 * and limits they pass: the file-based one refuses unsafe entries and has the links checked at the
 * end, the in-memory one asks for exact permissions. A ZIP's central directory is examined before
 * libarchive opens the archive.
 */
#include "archive/unpack.hpp"

#include <archive.h>
#include <archive_entry.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <memory>
#include <optional>
#include <string>
#include <system_error>
#include <vector>

#include <fmt/format.h>

#include "archive/tree_writer.hpp"
#include "archive/zip_directory.hpp"
#include "files/file_descriptor.hpp"
#include "files/mapped_file.hpp"
#include "runtime/cancelled.hpp"
#include "utils/quote_debug.hpp"

namespace shared::archive {

namespace fs = std::filesystem;
using detail::library_error;
using detail::Policy;
using detail::Reader;
using detail::system_error;
using detail::TreeWriter;
using detail::unsafe;
using files::FileDescriptor;

namespace {

// Links are checked as they come, one at a time; a chain of them can still lead out, so every
// link is resolved once everything is in place.
Status check_links(const fs::path& dest) {
    std::error_code ec;
    const fs::path root = fs::canonical(dest, ec);
    if (ec) return Error::system(fmt::format("Failed to open {}", utils::quote_debug(dest.native())), ec);
    // The iterator does not follow directory links by default, so the walk stays below `root` and
    // still visits each link itself.
    for (fs::recursive_directory_iterator it(root, ec), end; it != end && !ec; it.increment(ec)) {
        if (!it->is_symlink(ec)) continue;
        const fs::path resolved = fs::weakly_canonical(it->path(), ec);
        // Whole path components are compared, not characters: with root /a/b, a link resolving to
        // /a/bc stops at "b" and is refused, while /a/b/c runs through all of root and passes.
        const auto [root_end, unused] = std::mismatch(root.begin(), root.end(), resolved.begin(), resolved.end());
        // A link that cannot be resolved is refused like one that leads out.
        if (ec || root_end != root.end()) {
            return unsafe(it->path().lexically_relative(root).native(), "its symbolic link leaves the target directory");
        }
    }
    if (ec) return Error::system(fmt::format("Failed to list {}", utils::quote_debug(dest.native())), ec);
    return {};
}

Status unpack_entries(struct archive* reader, const fs::path& dest, Policy policy, UnpackLimits limits, const std::stop_token& token) {
    FileDescriptor root(::open(dest.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!root.valid()) return system_error("Failed to open", dest.native(), errno);
    TreeWriter writer(std::move(root), policy, limits, token);
    while (true) {
        if (token.stop_requested()) return runtime::RuntimeError::Cancelled;
        archive_entry* entry = nullptr;
        const int next = archive_read_next_header(reader, &entry);
        if (next == ARCHIVE_EOF) break;
        // ARCHIVE_WARN is negative and graver results lie below it, so an entry whose header only
        // raised a warning is still unpacked.
        if (next < ARCHIVE_WARN) return library_error(reader, "Failed to read the archive");
        // Counting comes first, so that an entry past the limit ends the loop before write_entry
        // is called for it.
        TRY(writer.count_entry(entry));
        TRY(writer.write_entry(reader, entry));
    }
    TRY(writer.finish());
    if (policy.refuse_unsafe) TRY(check_links(dest));
    return {};
}

// libarchive hands out a ZIP entry whose Unix mode marks a pipe as a regular file; its central
// directory tells, and such an archive is refused before anything is written, as an entry of any
// type but a file, a directory or a link is. So is one that declares more entries than `limits`.
Status check_zip_directory(const fs::path& archive_path, const UnpackLimits& limits) {
    auto zip = files::MappedFile::map(archive_path);
    if (!zip) {
        return Error(fmt::format("Failed to open archive {}", utils::quote_debug(archive_path.native()))).caused_by(std::move(zip).error());
    }
    const detail::ZipDirectoryNotes notes = detail::read_zip_directory(zip->bytes());
    TRY(detail::check_declared_entries(notes.declared_entries, limits));
    // The set is sorted, so with several pipes the error names the first by name, not by place in
    // the archive.
    if (!notes.pipes.empty()) return detail::unsupported(*notes.pipes.begin());
    return {};
}

Reader new_reader(ArchiveFormat format) {
    Reader reader(archive_read_new());
    // archive_read_new gives null when it cannot allocate; the null reader goes back as it is, and
    // both callers test for it before opening.
    if (!reader) return reader;
    // Only the expected format is enabled, so a ZIP passed as TarGz fails instead of being
    // detected and read.
    if (format == ArchiveFormat::TarGz) {
        archive_read_support_filter_gzip(reader.get());
        archive_read_support_format_tar(reader.get());
    } else {
        archive_read_support_format_zip(reader.get());
    }
    return reader;
}

}  // namespace

Status unpack(const fs::path& archive_path, ArchiveFormat format, const fs::path& dest, UnpackLimits limits,
              const std::stop_token& token) {
    if (format == ArchiveFormat::Zip) TRY(check_zip_directory(archive_path, limits));
    Reader reader = new_reader(format);
    if (!reader) return Error("Failed to set up the archive reader");
    if (archive_read_open_filename(reader.get(), archive_path.c_str(), 64 * 1024) != ARCHIVE_OK) {
        return library_error(reader.get(), fmt::format("Failed to open archive {}", utils::quote_debug(archive_path.native())));
    }
    return unpack_entries(reader.get(), dest, {.refuse_unsafe = true, .exact_permissions = false}, limits, token);
}

Status unpack_tar_gz(std::string_view bytes, const fs::path& dir) {
    Reader reader = new_reader(ArchiveFormat::TarGz);
    if (!reader) return Error("Failed to set up the archive reader");
    if (archive_read_open_memory(reader.get(), bytes.data(), bytes.size()) != ARCHIVE_OK) {
        return library_error(reader.get(), "Failed to read the archive");
    }
    // The empty braces make a stop_token without a stop state: stop_requested() stays false, so
    // this call cannot be cancelled.
    return unpack_entries(reader.get(), dir, {.refuse_unsafe = false, .exact_permissions = true}, kUpdateUnpackLimits, {});
}

}  // namespace shared::archive
