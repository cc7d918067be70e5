#include "launcher/game_process.hpp"

#include <signal.h>

#include <system_error>

#include "runtime/cancelled.hpp"
#include "runtime/runtime.hpp"

namespace launcher::launcher {

using shared::process::ExitStatus;

shared::Result<std::optional<ExitStatus>> RunningGame::try_wait() {
    std::lock_guard lock(mutex_);
    return process_.try_wait();
}

void RunningGame::kill() {
    std::lock_guard lock(mutex_);
    if (process_.kill(SIGKILL).ok()) (void)process_.wait();
}

shared::Result<ExitStatus> watch_game(RunningGame& game, const tasks::GuiContext& context, const std::stop_token& token,
                                      std::chrono::milliseconds interval) {
    std::optional<shared::Result<ExitStatus>> ended;
    while (!ended) {
        if (!shared::runtime::sleep_for(interval, token)) return shared::Error(shared::runtime::RuntimeError::Cancelled);
        auto checked = game.try_wait();
        if (checked.ok()) {
            if (*checked) ended = **checked;
        } else if (checked.error().system_code() == std::errc::no_child_process) {
            ended = std::move(checked).error();
        }
    }
    context.send(tasks::SetVisible{true});
    return std::move(*ended);
}

}  // namespace launcher::launcher
