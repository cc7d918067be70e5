/*
 * Passes repaint requests and window commands from other threads to the window's thread through
 * one mutex-guarded state, which the copies of a handle share.
 */
#include "tasks/gui_context.hpp"

#include <utility>

namespace launcher::tasks {

GuiContext::GuiContext(std::function<void()> wake) : state_(std::make_shared<State>()) {
    state_->wake = std::move(wake);
}

void GuiContext::request_repaint() const {
    // Waking under the lock keeps it from racing with detach() while the window closes.
    std::lock_guard lock(state_->mutex);
    if (state_->wake) state_->wake();
}

void GuiContext::send(WindowCommand command) const {
    std::lock_guard lock(state_->mutex);
    state_->commands.push_back(std::move(command));
    // The command is already queued when the loop wakes. `wake` runs with the mutex held, so it
    // must not call back into this context: that would deadlock.
    if (state_->wake) state_->wake();
}

std::optional<OuterRect> GuiContext::outer_rect() const {
    std::lock_guard lock(state_->mutex);
    return state_->outer_rect;
}

std::vector<WindowCommand> GuiContext::take_commands() const {
    std::lock_guard lock(state_->mutex);
    // Leaves an empty queue behind, so a command is handed out once, in sending order.
    return std::exchange(state_->commands, {});
}

void GuiContext::set_outer_rect(std::optional<OuterRect> rect) const {
    std::lock_guard lock(state_->mutex);
    state_->outer_rect = rect;
}

void GuiContext::detach() const {
    std::lock_guard lock(state_->mutex);
    state_->wake = nullptr;
}

}  // namespace launcher::tasks
