#pragma once

// A running game: its process behind one lock, shared by the launch section (to kill it) and the
// watcher that polls it until it ends.

#include <chrono>
#include <memory>
#include <mutex>
#include <optional>
#include <stop_token>

#include "error/result.hpp"
#include "tasks/gui_context.hpp"
#include "process/child_process.hpp"

namespace launcher::launcher {

class RunningGame {
public:
    explicit RunningGame(shared::process::ChildProcess process) : process_(std::move(process)) {}

    RunningGame(const RunningGame&) = delete;
    RunningGame& operator=(const RunningGame&) = delete;

    pid_t pid() const { return pid_; }

    // One check without waiting: the exit status once the game has ended (the game is reaped then).
    shared::Result<std::optional<shared::process::ExitStatus>> try_wait();

    // SIGKILL, then waits until the game is reaped, holding the lock throughout. A game that has
    // already ended is left as it is; failures are dropped, the watcher reports the end.
    void kill();

private:
    std::mutex mutex_;
    shared::process::ChildProcess process_;
    pid_t pid_ = process_.pid();
};

using SharedGame = std::shared_ptr<RunningGame>;

// How often the watcher looks at the game.
inline constexpr std::chrono::milliseconds kWatchInterval{100};

// The watcher's body: every `interval` one check under the game's lock, until the game has ended
// or the check can never succeed (the game is not this process's child: "no such child"). Other
// failed checks are tried again. Then the window is made visible. Stops with
// RuntimeError::Cancelled when `token` stops.
shared::Result<shared::process::ExitStatus> watch_game(RunningGame& game, const tasks::GuiContext& context,
                                                       const std::stop_token& token,
                                                       std::chrono::milliseconds interval = kWatchInterval);

}  // namespace launcher::launcher
