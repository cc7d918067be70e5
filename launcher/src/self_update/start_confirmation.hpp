#pragma once

// How a new copy started by a self-update tells the launcher that started it that it works: the
// updating launcher hands it the writing end of a pipe; the new copy writes one byte once its
// window has shown its first frame. A new copy that ends first closes the pipe without a word.

#include <chrono>
#include <optional>
#include <stop_token>

#include "error/result.hpp"
#include "files/file_descriptor.hpp"
#include "process/child_process.hpp"

namespace launcher::self_update {

// The updating launcher's side: the pipe. The writing end goes to the new copy and is then closed here.
struct ConfirmationChannel {
    shared::files::FileDescriptor read_end;
    shared::files::FileDescriptor write_end;

    static shared::Result<ConfirmationChannel> open();
};

enum class StartOutcome {
    Confirmed,  // the new copy has shown its window
    Ended,      // it ended (or closed the pipe, or said something else) without saying so
    TimedOut,   // it said nothing within the limit
};

struct StartVerdict {
    StartOutcome outcome;
    std::optional<shared::process::ExitStatus> status;  // how it ended, unless it was confirmed
};

// Waits for the new copy's word for up to `limit`, looking at `token` at least every 100 ms. Only
// a confirmed copy is left running: after any other outcome, a failure of the wait itself or a
// cancellation (shared::runtime::RuntimeError::Cancelled), the new copy has been killed and reaped
// before this returns, so nothing of it runs on or holds the data directory.
shared::Result<StartVerdict> await_confirmation(shared::process::ChildProcess& new_copy, ConfirmationChannel& channel,
                                                std::chrono::milliseconds limit, const std::stop_token& token);

// The new copy's side.
class StartConfirmation {
public:
    // The pipe's writing end; an invalid descriptor makes confirm() do nothing.
    explicit StartConfirmation(shared::files::FileDescriptor fd) : fd_(std::move(fd)) {}

    // Tells the updating launcher that this copy has shown its window, once; later calls do
    // nothing. From here on this copy outlives the launcher that started it. On the main thread
    // only (process::outlive_starter): from any other, the pipe closes without the word, which the
    // updating launcher takes as a failed start. An updating launcher that has gone already is no
    // failure (it is logged).
    void confirm();

private:
    shared::files::FileDescriptor fd_;
};

}  // namespace launcher::self_update
