#include "files/remove_tree.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <memory>
#include <string>
#include <system_error>
#include <vector>

#include <fmt/format.h>

#include "files/mount_boundary.hpp"
#include "utils/quote_debug.hpp"

namespace shared::files {

namespace fs = std::filesystem;

namespace {

Error failure(std::string_view what, const fs::path& path, int error) {
    return Error::system(fmt::format("{} {}", what, utils::quote_debug(path.native())), std::error_code(error, std::generic_category()));
}

struct DirCloser {
    void operator()(DIR* dir) const { ::closedir(dir); }
};
using DirStream = std::unique_ptr<DIR, DirCloser>;

// A directory being emptied: its listing, and how to remove it from its parent once empty.
struct OpenDirectory {
    DirStream stream;
    int parent;         // the parent's descriptor (AT_FDCWD for the tree itself)
    std::string name;   // its name there (the whole path for the tree itself)
    fs::path path;      // for messages
    bool keeps = false;  // something below it stays (another file system), so it stays too
};

// Opens the directory `name` in `parent` to list and empty it, never through a link. Its owner
// gets read, write and search permission first where any is missing; a directory owned by someone
// else keeps its bits, and removing its entries fails or not by them.
Result<DirStream> open_for_removal(int parent, const std::string& name, const fs::path& path) {
    constexpr int kFlags = O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;
    int fd = ::openat(parent, name.c_str(), kFlags);
    if (fd < 0 && errno == EACCES) {
        // Not even readable: give the owner its bits by name (the flag keeps a link untouched).
        struct stat info {};
        if (::fstatat(parent, name.c_str(), &info, AT_SYMLINK_NOFOLLOW) == 0 && S_ISDIR(info.st_mode) &&
            ::fchmodat(parent, name.c_str(), (info.st_mode & 07777) | S_IRWXU, AT_SYMLINK_NOFOLLOW) == 0) {
            fd = ::openat(parent, name.c_str(), kFlags);
        } else {
            errno = EACCES;
        }
    }
    if (fd < 0) return failure("Failed to open", path, errno);
    struct stat info {};
    if (::fstat(fd, &info) == 0 && (info.st_mode & S_IRWXU) != S_IRWXU) (void)::fchmod(fd, (info.st_mode & 07777) | S_IRWXU);
    DirStream stream(::fdopendir(fd));
    if (!stream) {
        const int error = errno;
        ::close(fd);
        return failure("Failed to open", path, error);
    }
    return stream;
}

// Empties and removes the directory tree at `root`, depth first, without recursion: one open
// directory per level. A directory mounted inside the tree is left as it is, and with it the
// directories above it.
Status remove_directory_tree(const fs::path& root, dev_t device) {
    DirStream top = TRY(open_for_removal(AT_FDCWD, root.native(), root));
    std::vector<OpenDirectory> open;
    open.push_back({std::move(top), AT_FDCWD, root.native(), root});
    while (!open.empty()) {
        OpenDirectory& current = open.back();
        const int dir = ::dirfd(current.stream.get());
        errno = 0;
        const dirent* entry = ::readdir(current.stream.get());
        if (entry == nullptr) {
            if (errno != 0) return failure("Failed to list", current.path, errno);
            const OpenDirectory done = std::move(current);
            open.pop_back();
            if (done.keeps) {
                if (!open.empty()) open.back().keeps = true;
                continue;
            }
            if (::unlinkat(done.parent, done.name.c_str(), AT_REMOVEDIR) != 0 && errno != ENOENT) {
                return failure("Failed to remove", done.path, errno);
            }
            continue;
        }
        const std::string name = entry->d_name;
        if (name == "." || name == "..") continue;
        const fs::path path = current.path / name;
        struct stat info {};
        if (::fstatat(dir, name.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0) {
            if (errno == ENOENT) continue;  // gone meanwhile
            return failure("Failed to remove", path, errno);
        }
        if (S_ISDIR(info.st_mode) && is_other_file_system(dir, name.c_str(), info, device)) {
            warn_other_file_system(path);
            current.keeps = true;
        } else if (S_ISDIR(info.st_mode)) {
            DirStream child = TRY(open_for_removal(dir, name, path));
            open.push_back({std::move(child), dir, name, path});
        } else if (::unlinkat(dir, name.c_str(), 0) != 0 && errno != ENOENT) {
            return failure("Failed to remove", path, errno);
        }
    }
    return {};
}

}  // namespace

Status remove_file_or_dir(const fs::path& given) {
    // "link/" names the link's target, which must not be emptied: the trailing separators go.
    std::string text = given.native();
    while (text.size() > 1 && text.back() == '/') text.pop_back();
    const fs::path path(std::move(text));
    struct stat info {};
    if (::lstat(path.c_str(), &info) != 0) {
        if (errno == ENOENT) return {};
        return failure("Failed to remove", path, errno);
    }
    if (!S_ISDIR(info.st_mode)) {
        if (::unlink(path.c_str()) != 0 && errno != ENOENT) return failure("Failed to remove", path, errno);
        return {};
    }
    // A directory mounted at the tree's own path (a disk, a bound folder) is as much somebody
    // else's as one below it.
    struct stat parent {};
    const fs::path parent_path = path.has_parent_path() ? path.parent_path() : fs::path(".");
    if (::stat(parent_path.c_str(), &parent) == 0 && is_other_file_system(AT_FDCWD, path.c_str(), info, parent.st_dev)) {
        warn_other_file_system(path);
        return {};
    }
    // The tree's path first, then the entry that stopped it (printed once when it is the tree).
    if (Status removed = remove_directory_tree(path, info.st_dev); !removed) {
        return std::move(removed).error().context(fmt::format("Failed to remove {}", utils::quote_debug(path.native())));
    }
    return {};
}

}  // namespace shared::files
