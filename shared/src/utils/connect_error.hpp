#pragma once

#include "error/error.hpp"

namespace shared::utils {

// Whether `error` means that the server could not be reached: for an HTTP-client error (also
// beneath added context) a failed connect stage or the status 523; for anything else one of the
// connection phrases in its full description.
bool is_connect_error(const Error& error);

}  // namespace shared::utils
