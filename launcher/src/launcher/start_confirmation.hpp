#pragma once

// How a copy of the launcher started by a self-update tells the copy that started it that it
// works: the old copy hands it the writing end of a pipe as descriptor 3 and names it in the
// environment; the new copy writes one byte once its window has shown its first frame. A new copy
// that ends first closes the pipe without a word.

#include <chrono>
#include <optional>
#include <string>

#include "error/result.hpp"
#include "files/file_descriptor.hpp"
#include "process/child_process.hpp"

namespace launcher::launcher {

// Set in the new copy's environment; its value is the descriptor's number. Its presence also tells
// the new copy that a self-update started it.
inline constexpr const char* kStartConfirmationVariable = "LAUNCHER_UPDATE_READY_FD";

// The old copy's side: the pipe, and the environment entry that names the new copy's end.
struct ConfirmationChannel {
    shared::files::FileDescriptor read_end;
    shared::files::FileDescriptor write_end;  // handed to the new copy, then closed here

    static shared::Result<ConfirmationChannel> open();
    static std::string environment_entry();
};

enum class StartOutcome {
    Confirmed,  // the new copy has shown its window
    Ended,      // it ended (or closed the pipe) without saying so
    TimedOut,   // it said nothing within the limit and was ended
};

struct StartVerdict {
    StartOutcome outcome;
    std::optional<shared::process::ExitStatus> status;  // how it ended, unless it was confirmed
};

// Waits for the new copy's word for up to `limit`. A copy that says nothing in time is killed; one
// that did not confirm is reaped before this returns, so its hold on the data directory is gone.
shared::Result<StartVerdict> await_confirmation(shared::process::ChildProcess& child, ConfirmationChannel& channel,
                                                std::chrono::milliseconds limit);

// The new copy's side.
class StartConfirmation {
public:
    // Takes the channel out of the environment (no program this launcher starts sees it); none when
    // no self-update started this copy. A named descriptor that is not a pipe is not written to.
    static std::optional<StartConfirmation> from_environment();

    // Tells the old copy that this one works; once, later calls do nothing. An old copy that has
    // gone already is no failure.
    void confirm();

private:
    explicit StartConfirmation(shared::files::FileDescriptor fd) : fd_(std::move(fd)) {}
    shared::files::FileDescriptor fd_;
};

}  // namespace launcher::launcher
