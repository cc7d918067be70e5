/*
 * Turns SIGINT into an ordinary event that one detached thread waits for. The signal is blocked
 * first and the thread started second, so the thread inherits the mask that sigwait relies on.
 * Because the handling runs as normal code, it may log before it ends the process.
 */
#include "utils/sigint.hpp"

#include <pthread.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>
#include <thread>

#include "logs/logs.hpp"

namespace launcher::utils {

namespace {

constexpr shared::logs::Target kLog{"launcher::utils"};

// Takes the set by value: the thread is detached and outlives the caller's local variable.
void wait_for_interrupt(sigset_t signals) {
    pthread_setname_np(pthread_self(), "ctrl-c");
    for (;;) {
        int received = 0;
        if (const int error = sigwait(&signals, &received); error != 0) {
            // Nothing will ever arrive here again: end this thread rather than spin.
            kLog.error("Critical system error while waiting for Ctrl-C:\n{}", shared::Error::from_errno(error).message());
            return;
        }
        if (received == SIGINT) {
            kLog.info("Exiting...");
            _exit(0);  // at once: no window is closed, no task cancelled, nothing saved
        }
    }
}

}  // namespace

shared::Status set_sigint_handler() {
    sigset_t signals;
    sigemptyset(&signals);
    sigaddset(&signals, SIGINT);
    // The pthread calls return the error number instead of setting errno.
    if (const int error = pthread_sigmask(SIG_BLOCK, &signals, nullptr); error != 0) {
        return shared::Error("Error setting Ctrl-C handler").caused_by(shared::Error::from_errno(error));
    }
    // std::thread reports a failed start by throwing; here that becomes a returned error.
    try {
        std::thread(wait_for_interrupt, signals).detach();
    } catch (const std::system_error& e) {
        return shared::Error("Error setting Ctrl-C handler").caused_by(shared::Error::system(e.code()));
    }
    return {};
}

}  // namespace launcher::utils
