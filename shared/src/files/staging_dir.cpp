#include "files/staging_dir.hpp"

#include <stdlib.h>

#include <cerrno>
#include <string>
#include <system_error>
#include <utility>

#include <fmt/format.h>

#include "files/log.hpp"
#include "files/remove_tree.hpp"
#include "utils/quote_debug.hpp"

namespace shared::files {

Result<StagingDir> StagingDir::create(const std::filesystem::path& parent, std::string_view prefix) {
    std::string pattern = (parent / fmt::format("{}XXXXXX", prefix)).native();
    if (::mkdtemp(pattern.data()) == nullptr) {
        return Error::system(fmt::format("Failed to create {}", utils::quote_debug(pattern)), std::error_code(errno, std::generic_category()));
    }
    return StagingDir(std::move(pattern));
}

StagingDir::StagingDir(StagingDir&& other) noexcept : path_(std::exchange(other.path_, {})) {}

void StagingDir::remove() {
    if (path_.empty()) return;
    if (Status removed = remove_file_or_dir(path_); !removed) kLog.warn("{}", removed.error().full_description());
    path_.clear();
}

}  // namespace shared::files
