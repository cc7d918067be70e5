#pragma once

#include <string>

namespace launcher::app {

// The delete-instance window: whether it is shown, the instance picked in it and the confirmation
// box. The texts survive closing and reopening the window; a deletion empties them.
struct DeleteInstanceWindow {
    bool open = false;
    std::string instance_name;
    bool confirmed = false;

    // The Delete button is enabled with an instance picked and the box ticked.
    bool can_delete() const { return !instance_name.empty() && confirmed; }
};

}  // namespace launcher::app
