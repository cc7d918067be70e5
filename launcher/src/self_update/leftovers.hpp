#pragma once

// What interrupted self-updates leave behind: their staging directories beside the installed
// copy, holding a new copy that never took the installed one's place or the previous copy that
// an update did not get to remove. A launcher that no update started clears them at start, each
// once it has found the launcher's mark in it and holds its lock: a live update (of this data
// directory or of another one that uses the same installed copy) holds that lock for its whole
// life, and so does the new copy it started.

#include "platform/platform.hpp"

namespace launcher::self_update {

// Removes every marked staging directory of `layout` that no live update holds, with everything
// in it (a folder mounted inside stays); anything else stays, and the log says why
// (files::claim_staging_leftovers).
void clear_update_leftovers(const shared::platform::UpdateLayout& layout);

// The same beside the copy this process runs from; nothing when that is not an installed copy
// (a build tree, a system directory).
void clear_update_leftovers_of_this_copy();

}  // namespace launcher::self_update
