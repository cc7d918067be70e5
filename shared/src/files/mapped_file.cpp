#include "files/mapped_file.hpp"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>

#include <cerrno>

#include "files/file_descriptor.hpp"

namespace shared::files {

Result<MappedFile> MappedFile::map(const std::filesystem::path& path) {
    // Without waiting for a writer, should a pipe stand at the name.
    const FileDescriptor fd(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
    if (!fd.valid()) return Error::from_errno(errno);
    struct stat info {};
    if (::fstat(fd.get(), &info) != 0) return Error::from_errno(errno);
    if (!S_ISREG(info.st_mode)) return Error::from_errno(ENODEV);
    const auto size = static_cast<std::size_t>(info.st_size);
    if (size == 0) return MappedFile(nullptr, 0);  // mmap takes no empty range
    void* address = ::mmap(nullptr, size, PROT_READ, MAP_PRIVATE, fd.get(), 0);
    if (address == MAP_FAILED) return Error::from_errno(errno);
    return MappedFile(address, size);
}

MappedFile::~MappedFile() {
    if (address_ != nullptr) ::munmap(address_, size_);
}

}  // namespace shared::files
