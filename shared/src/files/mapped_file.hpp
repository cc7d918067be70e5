#pragma once

#include <cstddef>
#include <filesystem>
#include <string_view>

#include "error/result.hpp"

namespace shared::files {

// A file's bytes mapped read-only into memory, unmapped when the object goes: reading a few places
// of a large file without reading it whole. Only for a file that nobody shrinks meanwhile (a page
// past its new end would raise SIGBUS), such as one the program has just written for itself.
class MappedFile {
public:
    // Maps the file at `path`; a failure is the system's error (EACCES, say, or ENODEV for a file
    // that cannot be mapped, such as a pipe).
    static Result<MappedFile> map(const std::filesystem::path& path);

    MappedFile(MappedFile&& other) noexcept : address_(other.address_), size_(other.size_) { other.address_ = nullptr; }
    MappedFile& operator=(MappedFile&&) = delete;
    ~MappedFile();

    std::string_view bytes() const { return {static_cast<const char*>(address_), address_ != nullptr ? size_ : 0}; }

private:
    MappedFile(void* address, std::size_t size) : address_(address), size_(size) {}
    void* address_;  // nothing for an empty file, or once moved from
    std::size_t size_;
};

}  // namespace shared::files
