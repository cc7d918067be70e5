#pragma once

// The first step of a self-update: the downloaded copy, unpacked whole and checked before anything
// else happens.

#include <filesystem>
#include <optional>
#include <string_view>

#include "error/result.hpp"
#include "files/staging_dir.hpp"
#include "platform/platform.hpp"

namespace launcher::self_update {

struct StagedCopy {
    // This update's own staging directory, marked and held for the update's whole life (other
    // data directories' launchers share the installed copy, and so its staging directories, and
    // clear one only once they hold its lock); removed with the object unless kept.
    shared::files::StagingDir dir;
    std::filesystem::path copy;        // the new copy in it
    std::filesystem::path executable;  // the new copy's executable: where the installed copy has the running one
};

// Unpacks `archive` (a gzip-compressed tar) into a new staging directory of `layout` (beside the
// installed copy, so that nothing crosses file systems and no two updates share one), marked and
// locked before anything goes into it. The new copy
// must be a directory holding, where `executable` sits in the installed copy, a regular file its
// owner may execute (ReplaceError::UnusableUpdate otherwise); its own directory is made writable
// to its owner, as moving it rewrites its "..".
shared::Result<StagedCopy> stage_new_copy(std::string_view archive, const shared::platform::UpdateLayout& layout,
                                          const std::filesystem::path& executable);

}  // namespace launcher::self_update
