#include "files/file_io.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <random>

#include <fmt/format.h>
#include <openssl/rand.h>

#include "files/file_descriptor.hpp"
#include "utils/utf8.hpp"

namespace shared::files {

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

}  // namespace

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

Status write_file_atomically(const std::filesystem::path& path, std::string_view data, mode_t mode) {
    const std::filesystem::path temp = path.parent_path() / fmt::format(".{}.{}.tmp", path.filename().string(), random_suffix());
    FileDescriptor fd(::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode));
    if (!fd.valid()) return Error::from_errno(errno);

    auto discard = [&](Error error) -> Status {
        fd.close();
        std::error_code ignored;
        std::filesystem::remove(temp, ignored);
        return error;
    };
    if (auto written = write_all(fd.get(), data); !written) return discard(std::move(written).error());
    if (::fsync(fd.get()) != 0) return discard(Error::from_errno(errno));
    if (fd.close() != 0) return discard(Error::from_errno(errno));
    if (::rename(temp.c_str(), path.c_str()) != 0) return discard(Error::from_errno(errno));
    return {};
}

Result<std::string> read_file(const std::filesystem::path& path) {
    FileDescriptor fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    if (!fd.valid()) return Error::from_errno(errno);
    std::string content;
    std::array<char, 65536> buffer{};
    for (;;) {
        const ssize_t n = ::read(fd.get(), buffer.data(), buffer.size());
        if (n < 0) {
            if (errno == EINTR) continue;
            return Error::from_errno(errno);
        }
        if (n == 0) break;
        content.append(buffer.data(), static_cast<std::size_t>(n));
    }
    return content;
}

Result<std::string> read_text_file(const std::filesystem::path& path) {
    std::string content = TRY(read_file(path));
    if (!utils::is_valid_utf8(content)) return Error("stream did not contain valid UTF-8");
    return content;
}

}  // namespace shared::files
