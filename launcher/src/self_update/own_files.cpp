/*
 * Decides whether a launcher directory holds nothing but the launcher's own entries, and writes
 * and reads the list that decision rests on. One recursive walk serves both sides: recording
 * collects what it visits into the list, while checking looks each visited entry up in a map built
 * from that list and the running executable. An error from the visitor ends the walk, so the check
 * reports the first foreign entry it meets. An entry that is listed but absent on disk raises no
 * error, since only what the walk finds is looked up.
 */
#include "self_update/own_files.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>

#include <cerrno>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <system_error>

#include <fmt/format.h>

#include "config/build_config.hpp"
#include "files/file_descriptor.hpp"
#include "files/file_io.hpp"
#include "files/mount_boundary.hpp"
#include "paths/paths.hpp"
#include "utils/quote_debug.hpp"

namespace launcher::self_update {

namespace fs = std::filesystem;
using shared::Error;
using shared::Status;
using shared::utils::quote_path;

namespace {

// A copy's list is a few lines for each file it ships; far below this.
constexpr std::size_t kListLimit = 1 << 20;
// Deeper than any copy of the launcher nests its directories.
constexpr int kDepthLimit = 64;

Error system_error(std::string message, int error) { return Error::system(std::move(message), std::error_code(error, std::generic_category())); }

char kind_letter(EntryKind kind) {
    switch (kind) {
        case EntryKind::Directory: return 'd';
        case EntryKind::File: return 'f';
        case EntryKind::Link: return 'l';
    }
    return '?';
}

std::optional<EntryKind> kind_of_letter(char letter) {
    switch (letter) {
        case 'd': return EntryKind::Directory;
        case 'f': return EntryKind::File;
        case 'l': return EntryKind::Link;
        default: return std::nullopt;
    }
}

std::string_view kind_name(EntryKind kind) {
    switch (kind) {
        case EntryKind::Directory: return "directory";
        case EntryKind::File: return "file";
        case EntryKind::Link: return "link";
    }
    return "";
}

// Whether `path` is relative and each of its components, between "/", is exactly one.
bool is_clean_relative_path(std::string_view path) {
    // The bound is <= so that an empty path and a trailing "/" still yield an empty component to
    // reject. For "lib/" the first round checks "lib" and sets start to 4, equal to the size; the
    // second checks "". For "lib/a" start ends at 6, past the size of 5.
    for (std::size_t start = 0; start <= path.size();) {
        const std::size_t end = std::min(path.find('/', start), path.size());
        if (!shared::paths::check_path_component(path.substr(start, end - start))) return false;
        start = end + 1;
    }
    return true;
}

// One entry met by a walk: its path below the top, what it is (nothing for a FIFO, a device or a
// socket), and whether something is mounted there.
struct FoundEntry {
    std::string path;
    std::optional<EntryKind> kind;
    bool mounted = false;
};

using Visit = std::function<Status(const FoundEntry&)>;

std::optional<EntryKind> kind_of(mode_t mode) {
    if (S_ISDIR(mode)) return EntryKind::Directory;
    if (S_ISREG(mode)) return EntryKind::File;
    if (S_ISLNK(mode)) return EntryKind::Link;
    return std::nullopt;
}

// Visits every entry below the open directory `dir` (`prefix` its path below the top), never
// following a link nor going into what is mounted (which it visits, marked).
Status walk(shared::files::FileDescriptor dir, const fs::path& top, const std::string& prefix, dev_t device, int depth,
            const Visit& visit) {
    // The top is depth 0, so directories down to level 64 are listed and one at level 65 fails.
    // Each level keeps its stream open while it recurses, so this bounds open descriptors as well
    // as the stack.
    if (depth > kDepthLimit) return Error(fmt::format("{} nests directories deeper than {} levels", quote_path(top), kDepthLimit));
    // The number is kept because dir gives up ownership below; it stays usable for fstatat and
    // openat until the stream is closed. If fdopendir fails, dir still owns the descriptor and
    // closes it.
    const int fd = dir.get();
    DIR* stream = ::fdopendir(fd);
    if (stream == nullptr) return system_error(fmt::format("Failed to list {}", quote_path(top / prefix)), errno);
    (void)dir.release();  // the stream owns it now
    const std::unique_ptr<DIR, int (*)(DIR*)> owned(stream, ::closedir);
    for (;;) {
        // readdir returns null both at the end and on an error, and only errno tells them apart.
        // It is cleared each round because the calls further down may have set it.
        errno = 0;
        const dirent* entry = ::readdir(stream);
        if (entry == nullptr) {
            if (errno != 0) return system_error(fmt::format("Failed to list {}", quote_path(top / prefix)), errno);
            return {};
        }
        const std::string_view name = entry->d_name;
        if (name == "." || name == "..") continue;
        struct stat info {};
        if (::fstatat(fd, entry->d_name, &info, AT_SYMLINK_NOFOLLOW) != 0) {
            return system_error(fmt::format("Failed to look at {}", quote_path(top / prefix / name)), errno);
        }
        FoundEntry found{.path = prefix.empty() ? std::string(name) : prefix + "/" + std::string(name),
                         .kind = kind_of(info.st_mode),
                         .mounted = shared::files::is_other_file_system(fd, entry->d_name, info, device)};
        // The visit comes before the descent, so a directory is judged before anything inside it,
        // and a refused one is never opened.
        TRY(visit(found));
        if (found.kind != EntryKind::Directory || found.mounted) continue;
        // O_NOFOLLOW and O_DIRECTORY make this fail if the entry has been replaced by a link or a
        // file since fstatat looked at it.
        shared::files::FileDescriptor child(::openat(fd, entry->d_name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
        if (!child.valid()) return system_error(fmt::format("Failed to open {}", quote_path(top / found.path)), errno);
        TRY(walk(std::move(child), top, found.path, device, depth + 1, visit));
    }
}

Status walk(const fs::path& top, const Visit& visit) {
    shared::files::FileDescriptor dir(::open(top.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    struct stat info {};
    if (!dir.valid() || ::fstat(dir.get(), &info) != 0) return system_error(fmt::format("Failed to open {}", quote_path(top)), errno);
    // The top's device number goes down unchanged through every level, so each entry is compared
    // with the file system of the top rather than with that of its parent.
    return walk(std::move(dir), top, "", info.st_dev, 0, visit);
}

using KnownEntries = std::map<std::string, EntryKind, std::less<>>;

// Each entry and the directories above it.
void add_known(KnownEntries& known, const OwnEntry& entry) {
    known[entry.path] = entry.kind;
    // For "lib/a/b.so" the slash at 5 adds "lib/a", the one at 3 adds "lib", and then none is
    // left. Stopping at slash 0 keeps slash - 1 from wrapping around. A parent is set to Directory
    // even if an earlier entry gave it another kind.
    for (std::size_t slash = entry.path.rfind('/'); slash != std::string::npos && slash > 0; slash = entry.path.rfind('/', slash - 1)) {
        known[entry.path.substr(0, slash)] = EntryKind::Directory;
    }
}

// What `installed` may hold: what its list names, the list, and the running program.
shared::Result<KnownEntries> known_entries(const fs::path& installed, const fs::path& executable) {
    KnownEntries known;
    const fs::path list = installed / kOwnFilesListName;
    struct stat info {};
    // Only a list that does not exist (ENOENT) means a copy without one, where the executable
    // alone is known. A list that is a link, cannot be read or does not parse is an error, so
    // damage never passes for absence.
    if (::lstat(list.c_str(), &info) == 0) {
        if (!S_ISREG(info.st_mode)) return Error(OwnFilesError::DamagedList, fmt::format("{} is not a regular file", quote_path(list)));
        auto text = shared::files::read_stored_file(list, kListLimit);
        if (!text) return Error(OwnFilesError::DamagedList, fmt::format("Failed to read {}", quote_path(list))).caused_by(std::move(text).error());
        auto entries = parse_own_files(*text);
        if (!entries) return Error(fmt::format("In {}", quote_path(list))).caused_by(std::move(entries).error());
        for (const OwnEntry& entry : *entries) add_known(known, entry);
        // record_own_files leaves the list out of its own text, so it is added here; otherwise the
        // check would refuse it as foreign.
        known[std::string(kOwnFilesListName)] = EntryKind::File;
    } else if (errno != ENOENT) {
        return system_error(fmt::format("Failed to look at {}", quote_path(list)), errno);
    }
    // Added with or without a list. With installed "/opt/launcher" and executable
    // "/opt/launcher/bin/run" this makes "bin/run" a known file and "bin" a known directory.
    add_known(known, {executable.lexically_relative(installed).generic_string(), EntryKind::File});
    return known;
}

// `what` continues the sentence after the directory's path, so callers pass a predicate such as
// "is no directory".
Error foreign(const fs::path& installed, std::string what) {
    return Error(OwnFilesError::ForeignEntry,
                 fmt::format("The launcher's directory {} {}, and an update replaces that directory as a whole: not updating, so that "
                             "nothing there is lost. To let the launcher update itself, move what is not the launcher's out of it, or the "
                             "launcher into a directory named {} that holds nothing else",
                             quote_path(installed), what, quote_path(config::get_data_launcher_name())));
}

// Why the entry is not the launcher's; nothing when it is.
std::optional<std::string> why_foreign(const FoundEntry& found, const KnownEntries& known) {
    const std::string shown = quote_path(found.path);
    // Tested before the lookup, because a mount point can have a listed name and the right kind
    // and must still be refused.
    if (found.mounted) return fmt::format("holds {}, where another file system is mounted", shown);
    if (!found.kind) return fmt::format("holds {}, which is neither a file, a directory nor a link", shown);
    const auto listed = known.find(found.path);
    if (listed == known.end()) return fmt::format("holds {}, which is not one of the launcher's files", shown);
    if (listed->second != *found.kind) {
        return fmt::format("holds {} as a {}, where the launcher has a {}", shown, kind_name(*found.kind), kind_name(listed->second));
    }
    return std::nullopt;
}

}  // namespace

std::string format_own_files(const std::vector<OwnEntry>& entries) {
    std::string text;
    for (const OwnEntry& entry : entries) text += fmt::format("{} {}\n", kind_letter(entry.kind), entry.path);
    return text;
}

shared::Result<std::vector<OwnEntry>> parse_own_files(std::string_view text) {
    std::vector<OwnEntry> entries;
    std::size_t number = 0;
    while (!text.empty()) {
        ++number;
        const std::size_t end = std::min(text.find('\n'), text.size());
        const std::string_view line = text.substr(0, end);
        // The last line may lack its newline: end is then the whole size, and the cap keeps
        // remove_prefix within the text. Empty text gives an empty list, not an error.
        text.remove_prefix(std::min(end + 1, text.size()));
        // The shortest valid line has three characters, as "f a". An empty line gets no kind here
        // and so counts as damage.
        const std::optional<EntryKind> kind = line.size() > 2 && line[1] == ' ' ? kind_of_letter(line[0]) : std::nullopt;
        if (!kind || !is_clean_relative_path(line.substr(2))) {
            return Error(OwnFilesError::DamagedList, fmt::format("Line {} is not a kind and a relative path: {}", number, shared::utils::quote_excerpt(line)));
        }
        entries.push_back({std::string(line.substr(2)), *kind});
    }
    return entries;
}

Status record_own_files(const fs::path& copy) {
    std::vector<OwnEntry> entries;
    TRY(walk(copy, [&](const FoundEntry& found) -> Status {
        if (found.mounted) return Error(fmt::format("Another file system is mounted at {}", quote_path(copy / found.path)));
        if (found.path == kOwnFilesListName) return {};
        // A FIFO, a device or a socket never comes out of an unpacking.
        if (found.kind) entries.push_back({found.path, *found.kind});
        return {};
    }));
    // Reached only after a complete walk, so a failed one leaves any earlier list as it was.
    return shared::files::write_file_atomically(copy / kOwnFilesListName, format_own_files(entries), 0644);
}

Status check_only_own_files(const fs::path& installed, const fs::path& executable) {
    struct stat info {};
    struct stat parent {};
    if (::lstat(installed.c_str(), &info) != 0) return system_error(fmt::format("Failed to look at {}", quote_path(installed)), errno);
    if (!S_ISDIR(info.st_mode)) return foreign(installed, "is no directory");
    // The walk measures against the device of `installed` itself and so cannot notice that the top
    // is a mount; comparing with the parent's device does.
    if (::stat(installed.parent_path().c_str(), &parent) == 0 &&
        shared::files::is_other_file_system(AT_FDCWD, installed.c_str(), info, parent.st_dev)) {
        return foreign(installed, "is itself a mount point");
    }
    auto known = known_entries(installed, executable);
    // The outer error is ForeignEntry whatever went wrong with the list; the reason, such as
    // DamagedList, is attached as its cause.
    if (!known) return foreign(installed, "carries a list of the launcher's files that cannot be read").caused_by(std::move(known).error());
    return walk(installed, [&](const FoundEntry& found) -> Status {
        if (std::optional<std::string> why = why_foreign(found, *known)) return foreign(installed, std::move(*why));
        return {};
    });
}

}  // namespace launcher::self_update
