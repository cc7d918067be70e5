/*
 * Shows one of two screens: the updater first when asked for, then the launcher in the same
 * window. The configuration waits in pending_config_ until build_launcher hands it over, and
 * finish_updater_frame makes the switch in the frame the updater ends.
 */
#include "app/unified_app.hpp"

#include <string>
#include <utility>

#include "config/build_config.hpp"
#include "gui/window_command.hpp"

namespace launcher::app {

UnifiedApp::UnifiedApp(const gui::GuiContext& gui_context, UnifiedAppSetup setup)
    : pending_config_(std::move(setup.config)),
      launcher_active_(!setup.run_updater),
      launch_(setup.launch),
      services_(std::move(setup.services)) {
    if (launcher_active_) {
        build_launcher(gui_context);
    } else {
        updater_ = std::make_unique<update_app::UpdateApp>(gui_context, pending_config_->lang, std::move(setup.updater));
    }
}

bool UnifiedApp::finish_updater_frame(const gui::GuiContext& gui_context) {
    // show() comes last, so it runs only while the updater is in charge; false from it starts the
    // switch.
    if (launcher_active_ || !updater_ || updater_->show()) return false;
    launcher_active_ = true;
    updater_.reset();  // a check or download still running is abandoned
    if (const auto outer = gui_context.outer_rect()) {
        gui_context.send(gui::SetOuterPosition{outer->x + kSwitchShiftX, outer->y + kSwitchShiftY});
    }
    gui_context.send(gui::SetInnerSize{kLauncherWidth, kLauncherHeight});
    gui_context.send(gui::SetResizable{false});
    gui_context.send(gui::SetTitle{std::string(config::kDisplayName)});
    build_launcher(gui_context);
    return true;
}

void UnifiedApp::build_launcher(const gui::GuiContext& gui_context) {
    if (!pending_config_) return;
    launcher_ = std::make_unique<LauncherApp>(gui_context, std::move(*pending_config_), launch_, std::move(services_));
    // Moving the value out leaves the optional engaged, so it takes this reset to make a second
    // call do nothing.
    pending_config_.reset();
}

}  // namespace launcher::app
