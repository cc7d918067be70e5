/*
 * Collects a child's piped output and its exit status on the calling thread, under a time limit
 * and a stop token. A first loop polls the open pipes until each has ended, and a second polls for
 * the exit with growing pauses. Both look at the token and the deadline between short waits, and
 * either can end in killing and reaping the child.
 */
#include "process/wait_with_output.hpp"

#include <poll.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <vector>

#include "runtime/cancelled.hpp"
#include "runtime/runtime.hpp"

namespace shared::process {

namespace {

using Clock = std::chrono::steady_clock;

// The longest stretch between two looks at the token and the clock.
constexpr std::chrono::milliseconds kCheckInterval{50};

struct Stream {
    // Points at the child's own descriptor, so closing it at end of stream also leaves the
    // ChildProcess accessor without an open pipe.
    files::FileDescriptor* fd;
    std::string* kept;
};

// Kills the child (and its group) and reaps it.
Status kill_and_reap(ChildProcess& child) {
    if (child.leads_own_group()) {
        TRY(child.kill_group(SIGKILL));
    } else {
        TRY(child.kill(SIGKILL));
    }
    TRY(child.wait());
    return {};
}

// Good for one run: the outcome is moved out at the end, and the time limit counts from
// construction, not from the child's start.
class Waiter {
public:
    Waiter(ChildProcess& child, const WaitOptions& options, const std::stop_token& token)
        : child_(child), options_(options), token_(token) {
        if (options.time_limit) deadline_ = Clock::now() + *options.time_limit;
    }

    Result<WaitOutcome> run() {
        std::vector<Stream> open;
        if (child_.stdout_pipe().valid()) open.push_back({&child_.stdout_pipe(), &outcome_.stdout_bytes});
        if (child_.stderr_pipe().valid()) open.push_back({&child_.stderr_pipe(), &outcome_.stderr_bytes});
        while (!open.empty()) {
            if (const Stop stop = stop_reason(); stop != Stop::None) return end_early(stop);
            TRY(read_ready(open));
        }
        // The streams are closed; the child may still run (it can close them itself).
        auto pause = std::chrono::milliseconds(1);
        // The exit is looked for before the stop reason, so a child that has already ended gives
        // its status even when the deadline has just passed.
        while (true) {
            const std::optional<ExitStatus> status = TRY(child_.try_wait());
            if (status) {
                outcome_.status = *status;
                return std::move(outcome_);
            }
            if (const Stop stop = stop_reason(); stop != Stop::None) return end_early(stop);
            runtime::sleep_for(std::min(pause, until_deadline()), token_);
            // Pauses go 1, 2, 4, 8, 16, 32 and then 50 ms: a quick exit is noticed at once, a long
            // run costs few wake-ups.
            pause = std::min(pause * 2, kCheckInterval);
        }
    }

private:
    enum class Stop { None, Cancelled, TimedOut };

    Stop stop_reason() const {
        if (token_.stop_requested()) return Stop::Cancelled;
        if (deadline_ && Clock::now() >= *deadline_) return Stop::TimedOut;
        return Stop::None;
    }

    // The child is killed and reaped before the outcome is given.
    Result<WaitOutcome> end_early(Stop stop) {
        TRY(kill_and_reap(child_));
        if (stop == Stop::Cancelled) return Error(runtime::RuntimeError::Cancelled);
        outcome_.status.reset();
        return std::move(outcome_);
    }

    std::chrono::milliseconds until_deadline() const {
        if (!deadline_) return kCheckInterval;
        // Rounded up so that 0.3 ms left waits 1 ms instead of spinning on zero waits; a passed
        // deadline is clamped to 0, as a negative timeout would make poll block without limit.
        const auto left = std::chrono::ceil<std::chrono::milliseconds>(*deadline_ - Clock::now());
        return std::clamp(left, std::chrono::milliseconds(0), kCheckInterval);
    }

    // Waits a short while for output and reads what came; a stream at its end leaves `open`.
    Status read_ready(std::vector<Stream>& open) {
        std::array<pollfd, 2> polled{};
        for (std::size_t i = 0; i < open.size(); ++i) polled[i] = {open[i].fd->get(), POLLIN, 0};
        const int ready = ::poll(polled.data(), open.size(), static_cast<int>(until_deadline().count()));
        if (ready < 0) {
            if (errno == EINTR) return {};
            return Error::from_errno(errno);
        }
        // Backwards, because erasing entry i shifts only those after it, which are already
        // handled; polled[i] and open[i] keep matching.
        for (std::size_t i = open.size(); i-- > 0;) {
            if (polled[i].revents == 0) continue;
            std::array<char, 16 * 1024> buffer;
            const ssize_t count = ::read(open[i].fd->get(), buffer.data(), buffer.size());
            if (count < 0 && (errno == EINTR || errno == EAGAIN)) continue;
            // End of file and a read error both retire the stream, keeping what was read so far.
            if (count <= 0) {
                open[i].fd->close();
                open.erase(open.begin() + static_cast<std::ptrdiff_t>(i));
                continue;
            }
            std::string& kept = *open[i].kept;
            // With a limit of 65536 and 65000 bytes kept, room is 536, so a read of 16384 adds
            // just 536; at the limit it adds nothing, yet the pipe is still drained.
            const std::size_t room = options_.max_output_bytes - std::min(options_.max_output_bytes, kept.size());
            kept.append(buffer.data(), std::min(room, static_cast<std::size_t>(count)));
        }
        return {};
    }

    ChildProcess& child_;
    const WaitOptions& options_;
    const std::stop_token& token_;
    std::optional<Clock::time_point> deadline_;
    WaitOutcome outcome_;
};

}  // namespace

Result<WaitOutcome> wait_with_output(ChildProcess& child, const WaitOptions& options, const std::stop_token& token) {
    return Waiter(child, options, token).run();
}

}  // namespace shared::process
