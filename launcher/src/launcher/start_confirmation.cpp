/*
 * Carries a one-byte handshake between a running launcher and the copy it starts. The old side
 * opens the pipe, lets the child inherit the write end, then loops in poll until a byte, the end
 * of the pipe or the deadline settles the verdict. The new side takes the descriptor from its
 * environment at start and writes the byte later. Both sides depend on who holds the write end:
 * the reader sees the pipe's end only once no process has it open.
 */
#include "launcher/start_confirmation.hpp"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

#include <fmt/format.h>

#include "logs/logs.hpp"

namespace launcher::launcher {

namespace {

constexpr shared::logs::Target kLog{"launcher::launcher::start_confirmation"};
constexpr char kConfirmed = '1';

shared::Error last_system_error() { return shared::Error::from_errno(errno); }

// Kills (when still running) and reaps the new copy.
shared::Result<shared::process::ExitStatus> end_child(shared::process::ChildProcess& child) {
    TRY(child.kill(SIGKILL));
    return child.wait();
}

}  // namespace

shared::Result<ConfirmationChannel> ConfirmationChannel::open() {
    int fds[2];
    // Both ends close on exec, so a program started meanwhile cannot hold the write end open and
    // hide the new copy's end.
    if (::pipe2(fds, O_CLOEXEC) != 0) return last_system_error();
    return ConfirmationChannel{shared::files::FileDescriptor(fds[0]), shared::files::FileDescriptor(fds[1])};
}

std::string ConfirmationChannel::environment_entry() {
    return fmt::format("{}={}", kStartConfirmationVariable, shared::process::kInheritedDescriptor);
}

shared::Result<StartVerdict> await_confirmation(shared::process::ChildProcess& child, ConfirmationChannel& channel,
                                                std::chrono::milliseconds limit) {
    channel.write_end.close();  // else the pipe would never report the new copy's end
    const auto deadline = std::chrono::steady_clock::now() + limit;
    for (;;) {
        // Recomputed on each pass, so interrupted polls do not stretch the limit. The cast
        // truncates: 0.9 ms left counts as 0 and times out.
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) return StartVerdict{StartOutcome::TimedOut, TRY(end_child(child))};
        pollfd watched{.fd = channel.read_end.get(), .events = POLLIN, .revents = 0};
        // poll takes an int, so one wait is capped: a limit of 90,000 ms polls for 60,000, gets 0,
        // and polls again for the rest.
        const int ready = ::poll(&watched, 1, static_cast<int>(std::min<long long>(left.count(), 60'000)));
        if (ready < 0 && errno == EINTR) continue;
        if (ready < 0) return last_system_error();
        if (ready == 0) continue;
        char word = 0;
        // poll also wakes on a hang-up, though only POLLIN is asked for; the read then returns 0.
        const ssize_t got = ::read(channel.read_end.get(), &word, 1);
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) return last_system_error();
        if (got == 1 && word == kConfirmed) return StartVerdict{StartOutcome::Confirmed, std::nullopt};
        // The end of the pipe (or a stray byte): the new copy did not say that it works.
        return StartVerdict{StartOutcome::Ended, TRY(end_child(child))};
    }
}

std::optional<StartConfirmation> StartConfirmation::from_environment() {
    const char* value = std::getenv(kStartConfirmationVariable);
    if (value == nullptr) return std::nullopt;
    const std::string text = value;
    int fd = -1;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), fd);
    ::unsetenv(kStartConfirmationVariable);
    struct stat info {};
    // The whole text must be a number, so "3x" is refused, and 0 to 2 are the standard streams,
    // which confirm() must not write to or close.
    if (error != std::errc() || end != text.data() + text.size() || fd <= STDERR_FILENO || ::fstat(fd, &info) != 0 ||
        !S_ISFIFO(info.st_mode)) {
        kLog.warn("Started by an update without a usable channel to the launcher that started it ({}={})",
                  kStartConfirmationVariable, text);
        // Still a value, not nullopt: the caller learns that an update started this copy, and
        // confirm() returns at once.
        return StartConfirmation(shared::files::FileDescriptor());
    }
    ::fcntl(fd, F_SETFD, FD_CLOEXEC);  // no program this launcher starts keeps the old copy waiting
    return StartConfirmation(shared::files::FileDescriptor(fd));
}

void StartConfirmation::confirm() {
    if (!fd_.valid()) return;
    ssize_t written = 0;
    do {
        // With SIGPIPE ignored, a vanished reader makes this fail with EPIPE; otherwise the signal
        // would end the process.
        written = ::write(fd_.get(), &kConfirmed, 1);
    } while (written < 0 && errno == EINTR);
    if (written != 1) kLog.warn("The launcher that started this one did not hear that it works: {}", std::strerror(errno));
    fd_.close();
}

}  // namespace launcher::launcher
