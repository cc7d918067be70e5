#pragma once

#include "error/result.hpp"

namespace launcher::utils {

// Makes SIGINT end the program at once with status 0, after the log record "Exiting...". SIGINT is
// blocked in the calling thread (and so in every thread started afterwards) and waited for by a
// thread named "ctrl-c", outside the signal context. Call it before any other thread starts.
shared::Status set_sigint_handler();

}  // namespace launcher::utils
