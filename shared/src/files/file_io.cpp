#include "files/file_io.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <functional>
#include <random>

#include <fmt/format.h>
#include <openssl/rand.h>

#include "files/file_descriptor.hpp"
#include "utils/quote_debug.hpp"
#include "utils/utf8.hpp"

namespace shared::files {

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
    if (::unlink(path.c_str()) != 0 && errno != ENOENT) return Error::from_errno(errno);
    FileDescriptor fd(::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode));
    if (!fd.valid()) return Error::from_errno(errno);
    return fd;
}

namespace {

std::string random_suffix() {
    std::array<unsigned char, 6> bytes{};
    if (RAND_bytes(bytes.data(), static_cast<int>(bytes.size())) != 1) {
        std::random_device device;
        for (auto& b : bytes) b = static_cast<unsigned char>(device());
    }
    std::string text;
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
        TRY(take(std::string_view(buffer.data(), static_cast<std::size_t>(n))));
    }
}

// Fills a new sibling of `path` through `fill`, flushes it to disk and renames it over `path`;
// on any failure the sibling is removed and `path` is left as it was.
Status replace_through_sibling(const std::filesystem::path& path, mode_t mode, const std::function<Status(int)>& fill) {
    const std::filesystem::path temp = path.parent_path() / fmt::format(".{}.{}.tmp", path.filename().string(), random_suffix());
    FileDescriptor fd(::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode));
    if (!fd.valid()) return Error::from_errno(errno);

    auto discard = [&](Error error) -> Status {
        fd.close();
        std::error_code ignored;
        std::filesystem::remove(temp, ignored);
        return error;
    };
    if (auto filled = fill(fd.get()); !filled) return discard(std::move(filled).error());
    if (::fsync(fd.get()) != 0) return discard(Error::from_errno(errno));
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
        const std::error_code cause(errno, std::generic_category());
        return Error::system(fmt::format("Failed to open {}", utils::quote_debug(from.native())), cause);
    }
    struct stat info {};
    if (::fstat(source.get(), &info) != 0) return Error::from_errno(errno);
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

Result<std::string> read_text_file(const std::filesystem::path& path) {
    std::string content = TRY(read_file(path));
    if (!utils::is_valid_utf8(content)) return Error("stream did not contain valid UTF-8");
    return content;
}

}  // namespace shared::files
