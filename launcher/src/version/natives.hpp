#pragma once

#include <filesystem>
#include <string_view>
#include <vector>

#include "error/result.hpp"
#include "version/library.hpp"

namespace launcher::version {

// Unpacks the native archive (see get_native_archive) of every library that has one for
// `natives_key` into `natives_dir`, in list order, overwriting what is there and removing nothing
// (see shared::archive::extract_zip for which entries are written and how). Plain blocking work on
// the calling thread; the first failure ends it.
shared::Status extract_natives(const std::vector<shared::version::Library>& libraries, const std::filesystem::path& libraries_dir,
                               const std::filesystem::path& natives_dir, std::string_view natives_key);

}  // namespace launcher::version
