#include "archive/unpack.hpp"

#include <archive.h>
#include <archive_entry.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <memory>
#include <string>
#include <system_error>
#include <vector>

#include <fmt/format.h>

#include "files/file_descriptor.hpp"
#include "runtime/cancelled.hpp"
#include "utils/quote_debug.hpp"

namespace shared::archive {

namespace fs = std::filesystem;
using files::FileDescriptor;

namespace {

struct ReaderDeleter {
    void operator()(::archive* reader) const { archive_read_free(reader); }
};
using Reader = std::unique_ptr<::archive, ReaderDeleter>;

Error library_error(::archive* handle, std::string_view what) {
    const char* detail = archive_error_string(handle);
    return Error(fmt::format("{}: {}", what, detail != nullptr ? detail : "unknown error"));
}

Error system_error(std::string_view what, std::string_view name, int error) {
    return Error::system(fmt::format("{} {}", what, utils::quote_debug(name)), std::error_code(error, std::generic_category()));
}

Error unsafe(std::string_view name, std::string_view why) {
    return Error(ArchiveError::UnsafeEntry, fmt::format("Refusing archive entry {}: {}", utils::quote_debug(name), why));
}

// The components of a path an archive names (none for the directory itself, "./"); nothing when
// it is absolute or climbs with "..".
std::optional<std::vector<std::string>> components_below(std::string_view path) {
    if (path.empty() || path.front() == '/') return std::nullopt;
    std::vector<std::string> parts;
    for (const auto& part : fs::path(path)) {
        if (part == "..") return std::nullopt;
        if (part.empty() || part == ".") continue;
        parts.push_back(part.native());
    }
    return parts;
}

// Whether a link at `entry` to `target` points at or below the directory, as far as the text
// tells; links through other links are resolved once everything is in place.
bool link_stays_inside(std::string_view entry, std::string_view target) {
    if (target.empty()) return false;
    const fs::path resolved = (fs::path(entry).parent_path() / target).lexically_normal();
    return !resolved.is_absolute() && (resolved.empty() || *resolved.begin() != "..");
}

// Whether `path` lies at or below `root`; both are absolute and normal.
bool is_within(const fs::path& path, const fs::path& root) {
    auto [root_end, path_end] = std::mismatch(root.begin(), root.end(), path.begin(), path.end());
    return root_end == root.end();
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

// Creates the entries below one directory, always relative to descriptors opened from it, so
// that no link on an entry's path is ever followed and nothing lands outside. The kernel applies
// the umask to every mode given; set-id and sticky bits are never given.
class TreeWriter {
public:
    explicit TreeWriter(FileDescriptor root) : root_(std::move(root)) {}

    Status write_entry(::archive* reader, archive_entry* entry) {
        const char* raw_name = archive_entry_pathname(entry);
        if (raw_name == nullptr) return Error(ArchiveError::UnsupportedEntry, "Archive entry without a readable name");
        const auto parts = components_below(raw_name);
        if (!parts) return unsafe(raw_name, "it leaves the target directory");
        const bool is_dir = archive_entry_filetype(entry) == AE_IFDIR && archive_entry_hardlink(entry) == nullptr;
        if (parts->empty()) {
            if (is_dir) return {};  // the directory itself
            return unsafe(raw_name, "it names the target directory");
        }
        const std::string& name = parts->back();
        FileDescriptor parent = TRY(open_dir(*parts, parts->size() - 1, raw_name));
        const auto mode = static_cast<mode_t>(archive_entry_perm(entry) & 0777);

        if (const char* linked = archive_entry_hardlink(entry)) {
            const auto target = components_below(linked);
            if (!target || target->empty()) return unsafe(raw_name, "its hard link leaves the target directory");
            FileDescriptor target_dir = TRY(open_dir(*target, target->size() - 1, raw_name));
            return replacing(parent.get(), name, raw_name, [&] {
                return ::linkat(target_dir.get(), target->back().c_str(), parent.get(), name.c_str(), 0);
            });
        }
        switch (archive_entry_filetype(entry)) {
            case AE_IFDIR:
                if (::mkdirat(parent.get(), name.c_str(), mode | S_IRWXU) != 0 && errno != EEXIST) {
                    return system_error("Failed to create directory", raw_name, errno);
                }
                return {};
            case AE_IFLNK: {
                const char* target = archive_entry_symlink(entry);
                if (target == nullptr || !link_stays_inside(raw_name, target)) {
                    return unsafe(raw_name, "its symbolic link leaves the target directory");
                }
                return replacing(parent.get(), name, raw_name, [&] { return ::symlinkat(target, parent.get(), name.c_str()); });
            }
            case AE_IFREG:
                return write_file(reader, entry, parent.get(), name, raw_name, mode);
            default:
                return Error(ArchiveError::UnsupportedEntry,
                             fmt::format("Refusing archive entry {}: not a file, directory or link", utils::quote_debug(raw_name)));
        }
    }

private:
    // Opens the directory made of the first `count` parts, creating what is missing; a link or a
    // file on the way fails.
    Result<FileDescriptor> open_dir(const std::vector<std::string>& parts, std::size_t count, std::string_view entry) const {
        FileDescriptor dir(::dup(root_.get()));
        if (!dir.valid()) return Error::from_errno(errno);
        for (std::size_t i = 0; i < count; ++i) {
            if (::mkdirat(dir.get(), parts[i].c_str(), 0777) != 0 && errno != EEXIST) {
                return system_error("Failed to create directory for", entry, errno);
            }
            FileDescriptor next(::openat(dir.get(), parts[i].c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
            if (!next.valid()) {
                if (errno == ELOOP || errno == ENOTDIR) return unsafe(entry, "its path passes through a link or a file");
                return system_error("Failed to open directory for", entry, errno);
            }
            dir = std::move(next);
        }
        return dir;
    }

    // Runs `create`; when something stands at the name already, a later entry of the same name
    // replaces it (a link itself, never what it points to).
    template <class Create>
    static Status replacing(int dir, const std::string& name, std::string_view entry, Create create) {
        if (create() == 0) return {};
        if (errno == EEXIST && ::unlinkat(dir, name.c_str(), 0) == 0 && create() == 0) return {};
        return system_error("Failed to create", entry, errno);
    }

    static Status write_file(::archive* reader, archive_entry* entry, int dir, const std::string& name, std::string_view shown,
                             mode_t mode) {
        const auto open = [&] { return ::openat(dir, name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode); };
        FileDescriptor file(open());
        if (!file.valid() && errno == EEXIST && ::unlinkat(dir, name.c_str(), 0) == 0) file = open();
        if (!file.valid()) return system_error("Failed to create", shown, errno);
        while (true) {
            const void* block = nullptr;
            std::size_t size = 0;
            la_int64_t offset = 0;
            const int read = archive_read_data_block(reader, &block, &size, &offset);
            if (read == ARCHIVE_EOF) break;
            if (read < ARCHIVE_WARN) return library_error(reader, "Failed to read archive");
            for (std::size_t done = 0; done < size;) {
                const ssize_t written = ::pwrite(file.get(), static_cast<const char*>(block) + done, size - done,
                                                 static_cast<off_t>(offset + static_cast<la_int64_t>(done)));
                if (written < 0 && errno == EINTR) continue;
                if (written < 0) return system_error("Failed to write", shown, errno);
                done += static_cast<std::size_t>(written);
            }
        }
        // A sparse file may end in a hole.
        if (archive_entry_size_is_set(entry) && ::ftruncate(file.get(), static_cast<off_t>(archive_entry_size(entry))) != 0) {
            return system_error("Failed to write", shown, errno);
        }
        if (file.close() != 0) return system_error("Failed to write", shown, errno);
        return {};
    }

    FileDescriptor root_;
};

// Links are checked as they come, one at a time; a chain of them can still lead out, so every
// link is resolved once everything is in place.
Status check_links(const fs::path& dest) {
    std::error_code ec;
    const fs::path root = fs::canonical(dest, ec);
    if (ec) return Error::system(fmt::format("Failed to open {}", utils::quote_debug(dest.native())), ec);
    for (fs::recursive_directory_iterator it(root, ec), end; it != end && !ec; it.increment(ec)) {
        if (!it->is_symlink(ec)) continue;
        const fs::path resolved = fs::weakly_canonical(it->path(), ec);
        if (ec || !is_within(resolved, root)) {
            return unsafe(it->path().lexically_relative(root).native(), "its symbolic link leaves the target directory");
        }
    }
    if (ec) return Error::system(fmt::format("Failed to list {}", utils::quote_debug(dest.native())), ec);
    return {};
}

}  // namespace

Status unpack(const fs::path& archive_path, ArchiveFormat format, const fs::path& dest, const std::stop_token& token) {
    FileDescriptor root(::open(dest.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!root.valid()) return system_error("Failed to open", dest.native(), errno);
    Reader reader = TRY(open_reader(archive_path, format));
    TreeWriter writer(std::move(root));
    while (true) {
        if (token.stop_requested()) return runtime::RuntimeError::Cancelled;
        archive_entry* entry = nullptr;
        const int next = archive_read_next_header(reader.get(), &entry);
        if (next == ARCHIVE_EOF) break;
        if (next < ARCHIVE_WARN) return library_error(reader.get(), "Failed to read archive");
        TRY(writer.write_entry(reader.get(), entry));
    }
    return check_links(dest);
}

}  // namespace shared::archive
