#pragma once

#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

#include "tasks/window_command.hpp"

namespace launcher::tasks {

// The window's context, shared by every task: any thread may ask for a repaint or send a window
// command. Copies are handles to one shared state. The window's thread takes the queued commands
// before each frame; everything that touches the window itself stays on that thread.
class GuiContext {
public:
    // `wake` wakes the window's event loop (the window passes glfwPostEmptyEvent); it is called
    // for every repaint request and command, from the requesting thread.
    explicit GuiContext(std::function<void()> wake = {});

    void request_repaint() const;
    void send(WindowCommand command) const;

    // The outer rectangle as the window last reported it; absent until the window knows it.
    std::optional<OuterRect> outer_rect() const;

    // The window's side.
    std::vector<WindowCommand> take_commands() const;
    void set_outer_rect(std::optional<OuterRect> rect) const;
    // Stops waking: the window is gone, later requests do nothing.
    void detach() const;

private:
    struct State {
        std::mutex mutex;
        std::function<void()> wake;
        std::vector<WindowCommand> commands;
        std::optional<OuterRect> outer_rect;
    };
    std::shared_ptr<State> state_;
};

}  // namespace launcher::tasks
