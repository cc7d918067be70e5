/*
 * Runs one window that shows either the updater or the launcher, and switches from the first to
 * the second at most once. The configuration and services wait here until the launcher is built,
 * either at construction or at the end of the frame in which the updater stops showing. An updater
 * that has handed over leads to closing the window instead.
 */
#include "shell/unified_app.hpp"

#include <string>
#include <utility>

#include "app/startup.hpp"
#include "tasks/window_command.hpp"

namespace launcher::shell {

using app::first_window;
using app::FirstWindow;
using app::LauncherApp;
using tasks::GuiContext;
using tasks::SetInnerSize;
using tasks::SetOuterPosition;
using tasks::SetResizable;
using tasks::SetTitle;

UnifiedApp::UnifiedApp(const GuiContext& gui_context, UnifiedAppSetup setup)
    : pending_config_(std::move(setup.config)),
      launcher_active_(!setup.run_updater),
      launch_(setup.launch),
      services_(std::move(setup.services)) {
    if (launcher_active_) {
        build_launcher(gui_context);
    } else {
        // Only the language is read here; the configuration stays whole for the launcher built
        // later.
        updater_ = std::make_unique<update_app::UpdateApp>(gui_context, pending_config_->lang, std::move(setup.updater));
    }
}

// Returns true only for the frame that makes the switch.
bool UnifiedApp::finish_updater_frame(const GuiContext& gui_context) {
    if (launcher_active_ || !updater_) return false;
    if (updater_->handed_over()) {
        // Later frames may still arrive before the window closes, so the flag keeps the command
        // from being sent again.
        if (!close_sent_) gui_context.send(tasks::Close{});
        close_sent_ = true;
        return false;
    }
    if (updater_->show()) return false;
    launcher_active_ = true;
    updater_.reset();  // a check or download still running is abandoned
    const FirstWindow from = first_window(true);
    const FirstWindow to = first_window(false);
    // Moved by half the growth, so that the centre stays in place.
    if (const auto outer = gui_context.outer_rect()) {
        // Growing from 400 to 1000 wide moves the left edge 300 to the left.
        gui_context.send(SetOuterPosition{outer->x - (to.width - from.width) / 2, outer->y - (to.height - from.height) / 2});
    }
    gui_context.send(SetInnerSize{to.width, to.height});  // fixed from here on
    gui_context.send(SetResizable{false});
    gui_context.send(SetTitle{to.title});
    build_launcher(gui_context);
    return true;
}

void UnifiedApp::build_launcher(const GuiContext& gui_context) {
    if (!pending_config_) return;
    launcher_ = std::make_unique<LauncherApp>(gui_context, std::move(*pending_config_), launch_, std::move(services_));
    // Moving out of an optional leaves it engaged, so the reset is what makes a second call return
    // early.
    pending_config_.reset();
}

}  // namespace launcher::shell
