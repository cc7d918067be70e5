#pragma once

#include <filesystem>
#include <string_view>

#include "error/result.hpp"

namespace shared::files {

// A fresh directory "<parent>/<prefix>XXXXXX" that one piece of work fills (an unpacked Java
// runtime, a self-update): removed with everything in it when the object goes, unless it is kept.
class StagingDir {
public:
    // `parent` must exist. The name is made by mkdtemp, so two runs never share a directory.
    static Result<StagingDir> create(const std::filesystem::path& parent, std::string_view prefix);

    StagingDir(StagingDir&& other) noexcept;
    StagingDir& operator=(StagingDir&&) = delete;
    ~StagingDir() { remove(); }

    const std::filesystem::path& path() const { return path_; }
    // Removes it now. What cannot be removed only takes room: it is logged as a warning.
    void remove();
    // Leaves it where it is: it holds something that must outlive this object.
    void keep() { path_.clear(); }

private:
    explicit StagingDir(std::filesystem::path path) : path_(std::move(path)) {}
    std::filesystem::path path_;  // empty once removed or kept
};

}  // namespace shared::files
