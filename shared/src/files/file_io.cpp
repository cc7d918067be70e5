/*
 * Reads and writes whole files on POSIX descriptors. Atomic writes and copies fill a randomly
 * named sibling, flush it and rename it over the target; the name has a fixed shape that the
 * cleanup function recognises, so siblings left by an interrupted write can be removed later.
 * Plain reads take a file as it is, while stored reads accept only regular files up to a byte
 * limit, and the text variants add a UTF-8 check on top of either.
 */
#include "files/file_io.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdint>
#include <functional>
#include <random>
#include <utility>

#include <fmt/format.h>
#include <openssl/rand.h>

#include "files/file_descriptor.hpp"
#include "utils/quote_debug.hpp"
#include "utils/utf8.hpp"

namespace shared::files {

// write(2) may take only part of the data, so the written part is cut off the front and the rest
// tried again; a signal that interrupts the call is not an error.
Status write_all(int fd, std::string_view data) {
    while (!data.empty()) {
        const ssize_t written = ::write(fd, data.data(), data.size());
        if (written < 0) {
            if (errno == EINTR) continue;
            return Error::from_errno(errno);
        }
        data.remove_prefix(static_cast<std::size_t>(written));
    }
    return {};
}

Result<FileDescriptor> create_fresh_file(const std::filesystem::path& path, mode_t mode) {
    // Removing the name first means an existing link or file is dropped, not written through:
    // other hard links to the old file keep their content. A missing name is fine.
    if (::unlink(path.c_str()) != 0 && errno != ENOENT) return Error::from_errno(errno);
    // If something takes the name again after the unlink, O_EXCL makes this fail with EEXIST
    // rather than open it.
    FileDescriptor fd(::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode));
    if (!fd.valid()) return Error::from_errno(errno);
    return fd;
}

namespace {

// Six random bytes as twelve hexadecimal digits name the sibling of an atomic write.
constexpr std::size_t kSuffixBytes = 6;

std::string random_suffix() {
    std::array<unsigned char, kSuffixBytes> bytes{};
    // Should OpenSSL's generator fail, std::random_device supplies the bytes, so a suffix is still
    // produced.
    if (RAND_bytes(bytes.data(), static_cast<int>(bytes.size())) != 1) {
        std::random_device device;
        for (auto& b : bytes) b = static_cast<unsigned char>(device());
    }
    std::string text;
    // Two digits per byte, with leading zeros, keep the suffix at exactly twelve characters, the
    // length atomic_write_target expects.
    for (const unsigned char b : bytes) text += fmt::format("{:02x}", b);
    return text;
}

// Reads the open file `fd` to its end, handing each piece to `take`.
Status read_pieces(int fd, const std::function<Status(std::string_view)>& take) {
    std::array<char, 65536> buffer{};
    for (;;) {
        const ssize_t n = ::read(fd, buffer.data(), buffer.size());
        if (n < 0) {
            if (errno == EINTR) continue;
            return Error::from_errno(errno);
        }
        if (n == 0) return {};
        // An error from `take` ends the reading at once and becomes the result.
        TRY(take(std::string_view(buffer.data(), static_cast<std::size_t>(n))));
    }
}

// Fills a new sibling of `path` through `fill`, flushes it to disk and renames it over `path`;
// on any failure the sibling is removed and `path` is left as it was.
Status replace_through_sibling(const std::filesystem::path& path, mode_t mode, const std::function<Status(int)>& fill) {
    // The sibling lies in the target's own directory because rename(2) cannot cross file systems.
    // For "a.txt" the name looks like ".a.txt.0123456789ab.tmp"; atomic_write_target parses this
    // form, so the two must change together.
    const std::filesystem::path temp = path.parent_path() / fmt::format(".{}.{}.tmp", path.filename().string(), random_suffix());
    FileDescriptor fd(::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode));
    if (!fd.valid()) return Error::from_errno(errno);

    // Errors from the clean-up are dropped, so the caller gets the failure that caused it.
    auto discard = [&](Error error) -> Status {
        fd.close();
        std::error_code ignored;
        std::filesystem::remove(temp, ignored);
        return error;
    };
    if (auto filled = fill(fd.get()); !filled) return discard(std::move(filled).error());
    // The data must reach the disk before the rename; otherwise a crash could leave `path` naming
    // an incomplete file.
    if (::fsync(fd.get()) != 0) return discard(Error::from_errno(errno));
    // close(2) can still report a failed write, so it is checked while the old file is in place.
    if (fd.close() != 0) return discard(Error::from_errno(errno));
    if (::rename(temp.c_str(), path.c_str()) != 0) return discard(Error::from_errno(errno));
    return {};
}

}  // namespace

Status write_file_atomically(const std::filesystem::path& path, std::string_view data, mode_t mode) {
    return replace_through_sibling(path, mode, [&](int fd) { return write_all(fd, data); });
}

Status copy_file_atomically(const std::filesystem::path& from, const std::filesystem::path& to) {
    FileDescriptor source(::open(from.c_str(), O_RDONLY | O_CLOEXEC));
    if (!source.valid()) {
        // errno is saved before the message is built, as formatting and allocation may change it.
        const std::error_code cause(errno, std::generic_category());
        return Error::system(fmt::format("Failed to open {}", utils::quote_debug(from.native())), cause);
    }
    struct stat info {};
    if (::fstat(source.get(), &info) != 0) return Error::from_errno(errno);
    // The mask keeps the permission, set-id and sticky bits and drops the file type. The mode goes
    // to open(2), so the umask still applies to the copy.
    return replace_through_sibling(to, info.st_mode & 07777, [&](int fd) {
        return read_pieces(source.get(), [fd](std::string_view piece) { return write_all(fd, piece); });
    });
}

Result<std::string> read_file(const std::filesystem::path& path) {
    FileDescriptor fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    if (!fd.valid()) return Error::from_errno(errno);
    std::string content;
    TRY(read_pieces(fd.get(), [&](std::string_view piece) -> Status {
        content.append(piece);
        return {};
    }));
    return content;
}

std::optional<std::string_view> atomic_write_target(std::string_view name) {
    constexpr std::string_view kSuffix = ".tmp";
    constexpr std::size_t kDigits = 2 * kSuffixBytes;
    // "." + at least one character + "." + digits + ".tmp"
    if (name.size() < 3 + kDigits + kSuffix.size() || !name.starts_with('.') || !name.ends_with(kSuffix)) return std::nullopt;
    // Counting from the back lets the original name hold dots itself. ".a.txt.0123456789ab.tmp"
    // has 23 characters, so the digits start at 23 - 4 - 12 = 7, the dot before them is at 6, and
    // the 5 characters from 1 give "a.txt".
    const std::size_t digits_at = name.size() - kSuffix.size() - kDigits;
    const std::string_view digits = name.substr(digits_at, kDigits);
    const bool hexadecimal =
        std::all_of(digits.begin(), digits.end(), [](char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); });
    if (!hexadecimal || name[digits_at - 1] != '.') return std::nullopt;
    // The result is a view into `name` and must not outlive it.
    return name.substr(1, digits_at - 2);
}

Result<std::vector<std::filesystem::path>> remove_atomic_write_leftovers(const std::filesystem::path& path) {
    // A bare file name has an empty parent, which cannot be listed; "." stands for the same
    // directory.
    const std::filesystem::path dir = path.parent_path().empty() ? "." : path.parent_path();
    std::vector<std::filesystem::path> removed;
    std::error_code ec;
    std::filesystem::directory_iterator it(dir, ec);
    if (ec == std::errc::no_such_file_or_directory) return removed;
    if (ec) return Error::system(fmt::format("Failed to list {}", utils::quote_debug(dir.native())), ec);
    for (; it != std::filesystem::directory_iterator(); it.increment(ec)) {
        if (ec) return Error::system(fmt::format("Failed to list {}", utils::quote_debug(dir.native())), ec);
        // A name of another shape gives nullopt, which differs from every file name and is
        // skipped. The view points into the temporary filename, which lives only until the end of
        // this comparison.
        if (atomic_write_target(it->path().filename().native()) != path.filename().native()) continue;
        struct stat info {};
        // lstat does not follow links, so a link or directory that happens to have such a name is
        // left alone.
        if (::lstat(it->path().c_str(), &info) != 0 || !S_ISREG(info.st_mode)) continue;
        if (::unlink(it->path().c_str()) != 0) {
            // Something else removed it first: the goal is met, but it is not reported as removed
            // here.
            if (errno == ENOENT) continue;
            return Error::system(fmt::format("Failed to remove {}", utils::quote_debug(it->path().native())),
                                 std::error_code(errno, std::generic_category()));
        }
        removed.push_back(it->path());
    }
    return removed;
}

Result<std::string> read_stored_file(const std::filesystem::path& path, std::size_t limit) {
    // Looked at before it is opened: opening a device can block or act (a tape rewinds, a
    // watchdog starts); a FIFO opened without waiting is told apart by the open file below.
    struct stat info {};
    // stat follows links, so a link to a regular file is accepted.
    if (::stat(path.c_str(), &info) != 0) return Error::from_errno(errno);
    if (S_ISDIR(info.st_mode)) return Error::from_errno(EISDIR);
    if (!S_ISREG(info.st_mode) && !S_ISFIFO(info.st_mode)) return StoredFileError::NotRegularFile;

    // If the name was swapped since the stat, O_NONBLOCK keeps a FIFO from waiting for a writer,
    // and O_NOCTTY keeps a terminal from becoming the controlling one.
    FileDescriptor fd(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
    if (!fd.valid()) {
        if (errno == ENXIO || errno == ENODEV) return StoredFileError::NotRegularFile;  // a socket, or swapped meanwhile
        return Error::from_errno(errno);
    }
    // What was opened, which may differ from what was looked at if the name changed meanwhile.
    if (::fstat(fd.get(), &info) != 0) return Error::from_errno(errno);
    if (S_ISDIR(info.st_mode)) return Error::from_errno(EISDIR);
    if (!S_ISREG(info.st_mode)) return StoredFileError::NotRegularFile;
    // The limit is inclusive: a file of exactly `limit` bytes passes.
    if (static_cast<std::uintmax_t>(info.st_size) > limit) return StoredFileError::TooLarge;

    std::string content;
    content.reserve(static_cast<std::size_t>(info.st_size));
    // The size is checked again as the bytes come: the file may grow while it is read.
    TRY(read_pieces(fd.get(), [&](std::string_view piece) -> Status {
        // The content never exceeds `limit`, so the subtraction cannot wrap. With a limit of 100
        // and 90 bytes held, a piece of 10 fits and one of 11 fails.
        if (piece.size() > limit - content.size()) return StoredFileError::TooLarge;
        content.append(piece);
        return {};
    }));
    return content;
}

namespace {

// The check runs on the whole content, since a multi-byte character may be split between two
// pieces of the read.
Result<std::string> as_text(std::string content) {
    if (!utils::is_valid_utf8(content)) return StoredFileError::NotText;
    return content;
}

}  // namespace

Result<std::string> read_text_file(const std::filesystem::path& path) {
    std::string content = TRY(read_file(path));
    return as_text(std::move(content));
}

Result<std::string> read_stored_text(const std::filesystem::path& path, std::size_t limit) {
    // The size limit is applied first, so an oversized file that is not text reports TooLarge, not
    // NotText.
    std::string content = TRY(read_stored_file(path, limit));
    return as_text(std::move(content));
}

}  // namespace shared::files
