#include "self_update/start_confirmation.hpp"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "logs/logs.hpp"
#include "process/bound_child.hpp"
#include "runtime/cancelled.hpp"
#include "self_update/stop_points.hpp"

namespace launcher::self_update {

namespace {

constexpr shared::logs::Target kLog{"launcher::self_update"};
constexpr char kConfirmed = '1';
constexpr std::chrono::milliseconds kTokenCheck{100};

// Kills (when still running) and reaps the new copy; the wait's own failure, if any, comes first.
shared::Result<shared::process::ExitStatus> end_new_copy(shared::process::ChildProcess& new_copy) {
    TRY(new_copy.kill(SIGKILL));
    return new_copy.wait();
}

// What the wait found, or the failure of the wait itself.
enum class Heard { Confirmed, Ended, Nothing };

shared::Result<Heard> listen(int read_end, std::chrono::milliseconds at_most) {
    pollfd watched{.fd = read_end, .events = POLLIN, .revents = 0};
    const int ready = ::poll(&watched, 1, static_cast<int>(at_most.count()));
    if (ready < 0 && errno == EINTR) return Heard::Nothing;
    if (ready < 0) return shared::Error::from_errno(errno).context("Failed to wait for the updated launcher");
    if (ready == 0) return Heard::Nothing;
    char word = 0;
    const ssize_t got = ::read(read_end, &word, 1);
    if (got < 0 && errno == EINTR) return Heard::Nothing;
    if (got < 0) return shared::Error::from_errno(errno).context("Failed to hear from the updated launcher");
    // The end of the pipe or a stray byte: the new copy did not say that it works.
    return got == 1 && word == kConfirmed ? Heard::Confirmed : Heard::Ended;
}

}  // namespace

shared::Result<ConfirmationChannel> ConfirmationChannel::open() {
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0) return shared::Error::from_errno(errno);
    return ConfirmationChannel{shared::files::FileDescriptor(fds[0]), shared::files::FileDescriptor(fds[1])};
}

shared::Result<StartVerdict> await_confirmation(shared::process::ChildProcess& new_copy, ConfirmationChannel& channel,
                                                std::chrono::milliseconds limit, const std::stop_token& token) {
    channel.write_end.close();  // else the pipe would never report the new copy's end
    const auto deadline = std::chrono::steady_clock::now() + limit;
    shared::Result<Heard> heard = Heard::Nothing;
    while (heard && *heard == Heard::Nothing && !token.stop_requested()) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) break;
        heard = listen(channel.read_end.get(), std::min(left, kTokenCheck));
    }
    if (heard && *heard == Heard::Confirmed) return StartVerdict{StartOutcome::Confirmed, std::nullopt};
    const shared::process::ExitStatus status = TRY(end_new_copy(new_copy));
    if (!heard) return heard.error();
    if (*heard == Heard::Ended) return StartVerdict{StartOutcome::Ended, status};
    if (token.stop_requested()) return shared::Error(shared::runtime::RuntimeError::Cancelled);
    return StartVerdict{StartOutcome::TimedOut, status};
}

void StartConfirmation::confirm() {
    if (!fd_.valid()) return;
    // Before the word: the updating launcher may end as soon as it has heard it. A copy that stays
    // bound to it would die with it once installed, so it says nothing and is ended instead.
    if (shared::Status outlives = shared::process::outlive_starter(); !outlives) {
        kLog.error("This launcher stays bound to the launcher that started it, so it does not take that one's place: {}",
                   outlives.error().full_description());
        fd_.close();
        return;
    }
    ssize_t written = 0;
    do {
        written = ::write(fd_.get(), &kConfirmed, 1);
    } while (written < 0 && errno == EINTR);
    if (written != 1) kLog.warn("The launcher that started this one did not hear that it works: {}", std::strerror(errno));
    fd_.close();
    stop_if_asked("shown");
}

}  // namespace launcher::self_update
