#pragma once

#include "error/result.hpp"

namespace launcher::utils {

// Makes a write to a pipe or socket whose reader has gone fail with EPIPE instead of ending the
// process: a closed standard error must not take the launcher down with the first log record,
// nor a peer that hangs up on one of its sockets. Call it before any other thread starts.
// Children get the default disposition back from `spawn`.
shared::Status ignore_sigpipe();

}  // namespace launcher::utils
