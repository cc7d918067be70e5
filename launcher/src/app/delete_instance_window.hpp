#pragma once

#include <string>

namespace launcher::app {

// The delete-instance window: whether it is shown, the instance picked in it and the confirmation
// box. The texts survive closing and reopening the window; a deletion empties them.
struct DeleteInstanceWindow {
    bool open = false;
    std::string instance_name;
    bool confirmed = false;

    // An instance picked and the box ticked; the Delete button also needs the picked instance to be
    // one the window offers (delete_enabled).
    bool can_delete() const { return !instance_name.empty() && confirmed; }
};

}  // namespace launcher::app
