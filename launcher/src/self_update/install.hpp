#pragma once

// The last step of a self-update: the new copy, once it has shown its window, takes the place of
// the installed one.

#include <filesystem>

#include "error/result.hpp"
#include "platform/platform.hpp"

namespace launcher::self_update {

// How two directories trade places in one step: the platform's exchange_paths (tests stand in
// for a file system that cannot).
using ExchangeDirs = shared::Status (*)(const std::filesystem::path&, const std::filesystem::path&);

// Puts `new_copy` (a directory in the update's staging directory) at `installed`; the copy that
// was installed ends up in that staging directory. In one step where the file system can exchange
// two directories (the installed copy then takes `new_copy`'s name); elsewhere by two renames, the
// installed copy first to "previous" beside `new_copy`, the first undone when the second fails. A
// crash between those two renames leaves nothing at `installed`: the previous copy stays at
// "previous".
shared::Status install_new_copy(const std::filesystem::path& installed, const std::filesystem::path& new_copy,
                                ExchangeDirs exchange = shared::platform::exchange_paths);

}  // namespace launcher::self_update
