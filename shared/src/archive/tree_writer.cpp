/*
 * Writes archive entries below one root directory, reaching each place through directory
 * descriptors opened one step at a time. For an entry, write_entry splits the name into steps,
 * opens or creates the parent, and then makes the link or directory there or lets write_file
 * stream the data. The sizes of finished files add up in the writer, so the total limit spans the
 * whole archive. Exact directory modes and times are only noted along the way; finish applies them
 * and so has to run after the last entry.
 */
#include "archive/tree_writer.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <system_error>

#include <fmt/format.h>

#include "archive/unpack.hpp"
#include "runtime/cancelled.hpp"
#include "utils/quote_debug.hpp"

namespace shared::archive::detail {

namespace fs = std::filesystem;
using files::FileDescriptor;

// libarchive's message, with the system's error as cause when it names one (so callers can tell
// a read-only file system from a damaged archive).
Error library_error(struct archive* handle, std::string what) {
    const char* text = archive_error_string(handle);
    Error error = Error(std::move(what)).caused_by(Error(text != nullptr ? text : "unknown error"));
    // A number of zero or below is not an errno, so the error then carries libarchive's text
    // alone.
    if (const int number = archive_errno(handle); number > 0) return std::move(error).caused_by(Error::from_errno(number));
    return error;
}

Error system_error(std::string_view what, std::string_view name, int error) {
    return Error::system(fmt::format("{} {}", what, utils::quote_excerpt(name)), std::error_code(error, std::generic_category()));
}

Error unsafe(std::string_view name, std::string_view why) {
    return Error(ArchiveError::UnsafeEntry, fmt::format("Refusing archive entry {}: {}", utils::quote_excerpt(name), why));
}

Error unsupported(std::string_view name) {
    return Error(ArchiveError::UnsupportedEntry,
                 fmt::format("Refusing archive entry {}: not a file, directory or link", utils::quote_excerpt(name)));
}

Status check_declared_entries(std::uint64_t declared, const UnpackLimits& limits) {
    // The declared count is only the archive's claim, so this early refusal does not replace
    // count_entry. A count equal to the limit passes.
    if (declared <= limits.entries) return {};
    return Error(ArchiveError::TooLarge, fmt::format("The archive declares {} entries, more than {}", declared, limits.entries));
}

namespace {

// The steps of a path an archive names, without "." steps (none for the directory itself);
// nothing when it climbs with "..", or is absolute and `rooted_allowed` does not drop the root.
std::optional<std::vector<std::string>> steps_below(std::string_view path, bool rooted_allowed) {
    if (!path.empty() && path.front() == '/' && !rooted_allowed) return std::nullopt;
    std::vector<std::string> steps;
    for (const fs::path& step : fs::path(path)) {
        // Any ".." refuses the path under either policy, even in "a/../b", which would end up
        // inside.
        if (step == "..") return std::nullopt;
        // "/a/./b/" is walked as "/", "a", ".", "b" and an empty step; only "a" and "b" are kept.
        if (step.empty() || step == "." || step == step.root_directory()) continue;
        steps.push_back(step.native());
    }
    return steps;
}

// Whether a link at `entry` to `target` points at or below the directory, as far as its text
// tells; chains of links are resolved once everything is in place (check_links).
bool link_stays_inside(std::string_view entry, std::string_view target) {
    if (target.empty()) return false;
    // A relative target counts from the link's own directory: "a/b/l" to "../../c" resolves to "c"
    // and passes, while "a/l" to "../../c" resolves to "../c" and fails. Joining an absolute
    // target discards the parent, so the result is absolute and fails too.
    const fs::path resolved = (fs::path(entry).parent_path() / target).lexically_normal();
    return !resolved.is_absolute() && (resolved.empty() || *resolved.begin() != "..");
}

// The entry's access and modification times, when it has a modification time.
std::optional<std::array<timespec, 2>> times_of(archive_entry* entry) {
    if (!archive_entry_mtime_is_set(entry)) return std::nullopt;
    const timespec modified{archive_entry_mtime(entry), archive_entry_mtime_nsec(entry)};
    const timespec accessed = archive_entry_atime_is_set(entry) ? timespec{archive_entry_atime(entry), archive_entry_atime_nsec(entry)}
                                                                : modified;
    return std::array<timespec, 2>{accessed, modified};
}

// Runs `create`; when something stands at the name already, it is removed first.
template <class Create>
Status replacing(int dir, const std::string& name, std::string_view entry, Create create) {
    if (create() == 0) return {};
    // unlinkat without AT_REMOVEDIR removes a file or a link but not a directory. If it fails, the
    // second create is not tried and errno tells why the removal failed.
    if (errno == EEXIST && ::unlinkat(dir, name.c_str(), 0) == 0 && create() == 0) return {};
    return system_error("Failed to create", entry, errno);
}

}  // namespace

Status TreeWriter::count_entry(archive_entry* entry) {
    // The count rises before the comparison: with a limit of 3 the third entry passes and the
    // fourth fails.
    if (++entries_ <= limits_.entries) return {};
    const char* name = archive_entry_pathname(entry);
    return Error(ArchiveError::TooLarge, fmt::format("Refusing archive entry {}: the archive holds more than {} entries",
                                                     utils::quote_excerpt(name != nullptr ? name : ""), limits_.entries));
}

Status TreeWriter::write_entry(struct archive* reader, archive_entry* entry) {
    const char* raw_name = archive_entry_pathname(entry);
    if (raw_name == nullptr) return refuse(Error(ArchiveError::UnsupportedEntry, "Archive entry without a readable name"));
    const auto steps = steps_below(raw_name, !policy_.refuse_unsafe);
    if (!steps) return refuse(unsafe(raw_name, "it leaves the target directory"));
    const char* linked = archive_entry_hardlink(entry);
    const auto type = archive_entry_filetype(entry);
    // A hard link is recognised by its linked name, so the file type decides only when there is
    // none.
    if (linked == nullptr && type != AE_IFREG && type != AE_IFDIR && type != AE_IFLNK) return refuse(unsupported(raw_name));
    if (steps->empty()) {
        if (linked == nullptr && type == AE_IFDIR) return {};  // the directory itself
        return refuse(unsafe(raw_name, "it names the target directory"));
    }
    const std::string& name = steps->back();
    // Missing parents are created here, so an archive may list "a/b/c" before "a/b" or without it.
    FileDescriptor parent = TRY(open_dir(*steps, steps->size() - 1, raw_name));
    // The mask drops the set-user-ID, set-group-ID and sticky bits.
    const auto mode = static_cast<mode_t>(archive_entry_perm(entry) & 0777);
    const auto times = policy_.exact_permissions ? times_of(entry) : std::nullopt;

    if (linked != nullptr) {
        const auto target = steps_below(linked, !policy_.refuse_unsafe);
        if (!target || target->empty()) return refuse(unsafe(raw_name, "its hard link leaves the target directory"));
        // The target has to be on disk by now, from an earlier entry or from before, or linkat
        // fails. Its flags of 0 link a symbolic link itself rather than what it points to.
        FileDescriptor target_dir = TRY(open_dir(*target, target->size() - 1, raw_name));
        return replacing(parent.get(), name, raw_name, [&] {
            return ::linkat(target_dir.get(), target->back().c_str(), parent.get(), name.c_str(), 0);
        });
    }
    switch (type) {
        case AE_IFDIR:
            // The owner's bits are added so that entries can still be created inside a directory
            // stored as 0555. EEXIST is accepted because open_dir may have made the directory
            // already as another entry's parent.
            if (::mkdirat(parent.get(), name.c_str(), mode | S_IRWXU) != 0 && errno != EEXIST) {
                return system_error("Failed to create directory", raw_name, errno);
            }
            // Its final bits and times once everything inside it is written.
            if (policy_.exact_permissions) directories_.push_back({*steps, mode, times, raw_name});
            return {};
        case AE_IFLNK: {
            const char* target = archive_entry_symlink(entry);
            if (target == nullptr || (policy_.refuse_unsafe && !link_stays_inside(raw_name, target))) {
                return refuse(unsafe(raw_name, "its symbolic link leaves the target directory"));
            }
            TRY(replacing(parent.get(), name, raw_name, [&] { return ::symlinkat(target, parent.get(), name.c_str()); }));
            // AT_SYMLINK_NOFOLLOW puts the times on the link, not on its target. The result is
            // ignored, so a link without its times does not fail the unpacking.
            if (times) ::utimensat(parent.get(), name.c_str(), times->data(), AT_SYMLINK_NOFOLLOW);
            return {};
        }
        default:
            return write_file(reader, entry, parent.get(), name, raw_name, mode, times);
    }
}

Status TreeWriter::finish() {
    // Going backwards handles "a/b" before an earlier listed "a". If "a" got a mode without search
    // permission first, open_dir could no longer pass through it. The times also wait until here
    // because creating entries in a directory changes its modification time.
    for (auto it = directories_.rbegin(); it != directories_.rend(); ++it) {
        FileDescriptor dir = TRY(open_dir(it->steps, it->steps.size(), it->name));
        if (::fchmod(dir.get(), it->mode) != 0) return system_error("Failed to set the permissions of", it->name, errno);
        if (it->times && ::futimens(dir.get(), it->times->data()) != 0) return system_error("Failed to set the times of", it->name, errno);
    }
    return {};
}

Status TreeWriter::refuse(Error error) const {
    if (policy_.refuse_unsafe) return error;
    return {};
}

Result<FileDescriptor> TreeWriter::open_dir(const std::vector<std::string>& steps, std::size_t count, std::string_view entry) const {
    // The walk starts from a duplicate, so root_ stays open for later entries; a count of 0
    // returns that duplicate.
    FileDescriptor dir(::fcntl(root_.get(), F_DUPFD_CLOEXEC, 0));
    if (!dir.valid()) return Error::from_errno(errno);
    for (std::size_t i = 0; i < count; ++i) {
        // EEXIST says only that something has this name. The openat below decides whether it is a
        // real directory.
        if (::mkdirat(dir.get(), steps[i].c_str(), 0777) != 0 && errno != EEXIST) {
            return system_error("Failed to create directory for", entry, errno);
        }
        // O_NOFOLLOW covers just the last component of a path, which is why every step is opened
        // on its own.
        FileDescriptor next(::openat(dir.get(), steps[i].c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
        if (!next.valid()) {
            if (errno == ELOOP || errno == ENOTDIR) return unsafe(entry, "its path passes through a link or a file");
            return system_error("Failed to open directory for", entry, errno);
        }
        dir = std::move(next);
    }
    return dir;
}

Status TreeWriter::check_extent(std::uint64_t extent, std::string_view shown) const {
    if (extent > limits_.entry_bytes) {
        return Error(ArchiveError::TooLarge,
                     fmt::format("Refusing archive entry {}: it is larger than {} bytes", utils::quote_excerpt(shown), limits_.entry_bytes));
    }
    // Subtracting avoids the overflow that written_ + extent could have, and the min keeps the
    // difference from wrapping below zero. With a total of 100 and 70 written, an extent of 30
    // passes and 31 fails.
    if (extent > limits_.total_bytes - std::min(written_, limits_.total_bytes)) {
        return Error(ArchiveError::TooLarge, fmt::format("Refusing archive entry {}: the archive unpacks to more than {} bytes",
                                                         utils::quote_excerpt(shown), limits_.total_bytes));
    }
    return {};
}

Status TreeWriter::write_file(struct archive* reader, archive_entry* entry, int dir, const std::string& name, std::string_view shown,
                              mode_t mode, const std::optional<std::array<timespec, 2>>& times) {
    // The size the entry declares is checked before anything is written; what it really holds is
    // checked block by block, as it may hold more.
    const std::uint64_t declared = archive_entry_size_is_set(entry) && archive_entry_size(entry) > 0
                                       ? static_cast<std::uint64_t>(archive_entry_size(entry))
                                       : 0;
    TRY(check_extent(declared, shown));
    // O_EXCL means an existing file or link is never opened, only replaced by the retry below. A
    // mode without write permission, such as 0444, does not hinder writing through the descriptor
    // that creates the file.
    const auto open = [&] { return ::openat(dir, name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode); };
    FileDescriptor file(open());
    if (!file.valid() && errno == EEXIST && ::unlinkat(dir, name.c_str(), 0) == 0) file = open();
    if (!file.valid()) return system_error("Failed to create", shown, errno);
    std::uint64_t extent = declared;
    while (true) {
        if (token_.stop_requested()) return runtime::RuntimeError::Cancelled;
        const void* block = nullptr;
        std::size_t size = 0;
        la_int64_t offset = 0;
        const int read = archive_read_data_block(reader, &block, &size, &offset);
        if (read == ARCHIVE_EOF) break;
        if (read < ARCHIVE_WARN) return library_error(reader, fmt::format("Failed to read {}", utils::quote_excerpt(shown)));
        // The extent is the furthest end of any block, so holes count towards the limits: 4096
        // bytes at offset 1048576 make 1052672. Overlapping blocks are not counted twice.
        extent = std::max(extent, static_cast<std::uint64_t>(std::max<la_int64_t>(offset, 0)) + size);
        TRY(check_extent(extent, shown));
        for (std::size_t done = 0; done < size;) {
            // pwrite may take only part of a block, so the loop resumes after the bytes done.
            // Writing at the block's own offset leaves gaps between blocks as holes.
            const ssize_t written = ::pwrite(file.get(), static_cast<const char*>(block) + done, size - done,
                                             static_cast<off_t>(offset + static_cast<la_int64_t>(done)));
            if (written < 0 && errno == EINTR) continue;
            if (written < 0) return system_error("Failed to write", shown, errno);
            done += static_cast<std::size_t>(written);
        }
    }
    // Added once the file's data is complete, because check_extent already adds the current extent
    // to written_; adding it per block would count the file twice.
    written_ += extent;
    // A sparse file may end in a hole.
    if (archive_entry_size_is_set(entry) && ::ftruncate(file.get(), static_cast<off_t>(archive_entry_size(entry))) != 0) {
        return system_error("Failed to write", shown, errno);
    }
    // The umask has cut the mode given to openat; fchmod is not subject to it.
    if (policy_.exact_permissions && ::fchmod(file.get(), mode) != 0) return system_error("Failed to set the permissions of", shown, errno);
    // Set after the last write and the truncation, as either would change the modification time
    // again.
    if (times && ::futimens(file.get(), times->data()) != 0) return system_error("Failed to set the times of", shown, errno);
    // Some file systems report a failed write only on close, so its result counts as well.
    if (file.close() != 0) return system_error("Failed to write", shown, errno);
    return {};
}

}  // namespace shared::archive::detail
