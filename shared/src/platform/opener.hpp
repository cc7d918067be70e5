#pragma once

#include <string>
#include <string_view>

#include "error/result.hpp"

namespace shared::platform {

// Starts the system's opener `program` with `target` as its one argument (no shell) and leaves it
// running: a thread of its own collects it, and an opener that fails (no handler for the target,
// a target that does not exist) is logged at error level with the target, since its own message
// goes only to its standard error. Fails only when the opener cannot be started.
Status start_opener(std::string program, std::string_view target);

}  // namespace shared::platform
