#pragma once

// The window's one application: the updater screen first (unless it is skipped), then the main
// window for the rest of the run. The switch happens once, in the frame in which the updater says
// it is done, and reshapes the window around its centre.

#include <memory>
#include <optional>

#include "app/launcher_app.hpp"
#include "config/runtime_config.hpp"
#include "tasks/gui_context.hpp"
#include "update_app/app.hpp"

namespace launcher::shell {

struct UnifiedAppSetup {
    config::Config config;
    bool launch = false;      // the command line's launch switch, for the main window
    bool run_updater = true;  // the updater screen comes first
    update_app::UpdaterSetup updater;
    app::LauncherServices services;
};

class UnifiedApp {
public:
    // Builds the updater screen (which starts its check) or, without it, the main window.
    UnifiedApp(const tasks::GuiContext& gui_context, UnifiedAppSetup setup);

    bool launcher_active() const { return launcher_active_; }
    update_app::UpdateApp* updater() { return updater_.get(); }
    app::LauncherApp* launcher() { return launcher_.get(); }

    // After the updater screen's frame: once its show flag has dropped, the switch, in this order:
    // the updater is dropped (its runtime with it); the window is moved by the shift when its outer
    // rectangle is known, resized to 670 × 450, made not resizable and titled with the display
    // name; the main window is built. Returns whether it switched. Once the updater has handed
    // over to the new copy, the window is asked to close instead, and the entry ends the process.
    bool finish_updater_frame(const tasks::GuiContext& gui_context);

    // When the window closes on the updater screen the process ends at once with status 0 (not
    // after a hand-over: the updater's work is done then, and the entry ends the process).
    bool exits_at_once_on_close() const { return !launcher_active_ && updater_ && updater_->show() && !updater_->handed_over(); }
    // The updater screen has a background of its own; the main window uses the panel fill.
    bool updater_background() const { return !launcher_active_ && updater_; }

private:
    void build_launcher(const tasks::GuiContext& gui_context);

    std::unique_ptr<update_app::UpdateApp> updater_;
    std::unique_ptr<app::LauncherApp> launcher_;
    std::optional<config::Config> pending_config_;
    bool launcher_active_;
    bool close_sent_ = false;
    bool launch_;
    app::LauncherServices services_;
};

}  // namespace launcher::shell
