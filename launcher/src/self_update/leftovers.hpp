#pragma once

// What interrupted self-updates leave behind: their staging directories beside the installed
// copy, holding a new copy that never took the installed one's place or the previous copy that
// an update did not get to remove. A launcher clears them at start, but only one that holds the
// data directory's lock and that no update started: while an update runs, the updating launcher
// or the new copy it handed the lock to holds it, so then none of them belongs to a live update.

#include "platform/platform.hpp"

namespace launcher::self_update {

// Removes every staging directory of `layout` (a link with such a name is left alone); one that
// cannot be removed is a warning.
void clear_update_leftovers(const shared::platform::UpdateLayout& layout);

// The same beside the copy this process runs from; nothing when that is not an installed copy
// (a build tree, a system directory).
void clear_update_leftovers_of_this_copy();

}  // namespace launcher::self_update
