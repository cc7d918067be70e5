/*
 * Sets the process-wide SIGPIPE disposition to ignore and returns the system's error if that is
 * refused.
 */
#include "utils/sigpipe.hpp"

#include <signal.h>

#include <cerrno>

namespace launcher::utils {

shared::Status ignore_sigpipe() {
    struct sigaction action {};
    action.sa_handler = SIG_IGN;
    sigemptyset(&action.sa_mask);
    if (sigaction(SIGPIPE, &action, nullptr) != 0) return shared::Error::from_errno(errno);
    return {};
}

}  // namespace launcher::utils
