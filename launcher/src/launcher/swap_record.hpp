#pragma once

// What an update that swapped the installed copy writes down while the new copy has not yet shown
// that it works, so that a start after a crash can tell the two copies apart: the record lies in
// the update's staging directory and names both directories by device and inode, which an
// exchange keeps.

#include <filesystem>
#include <string_view>

#include "error/result.hpp"
#include "platform/platform.hpp"

namespace launcher::launcher {

inline constexpr std::string_view kSwapRecordName = "swap";

// Exchanges the installed copy with `other` (a directory in a staging directory) in one step where
// the file system can; elsewhere by three renames through "exchanging" beside `other`, undoing the
// first when the second fails.
shared::Status swap_dirs(const std::filesystem::path& installed, const std::filesystem::path& other);

// Written (atomically) before the exchange: the installed copy is `installed`, the new one
// `new_copy`.
shared::Status write_swap_record(const std::filesystem::path& staging, const std::filesystem::path& installed,
                                 const std::filesystem::path& new_copy);

enum class Recovery {
    Nothing,  // no update was left half-done
    PutBack,  // the previous copy is installed again: the program at the install path is another one now
};

// At start, in a launcher that no self-update started (that one's staging belongs to the copy that
// waits for it): every staging directory of `layout` is cleared; where an update was interrupted
// after the swap and before the new copy showed that it works, the previous copy is exchanged back
// into place first. A staging directory that cannot be removed is only a warning.
shared::Result<Recovery> recover_interrupted_update(const shared::platform::UpdateLayout& layout);

}  // namespace launcher::launcher
