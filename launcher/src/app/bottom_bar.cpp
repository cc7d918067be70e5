/*
 * Carries the bottom bar's presses over to LauncherApp. Settings are written into the
 * configuration and saved at once, while synchronising and refreshing are passed on to the state
 * objects that own that work. No state is kept here.
 */
#include "app/bottom_bar.hpp"

#include <filesystem>

#include "utils/web_link.hpp"

namespace launcher::app {

void open_launcher_folder(const LauncherApp& app) {
    if (const auto launcher_dir = app.config.get_launcher_dir()) utils::open_folder(*launcher_dir);
}

void choose_language(LauncherApp& app, config::Lang picked) {
    if (picked == app.config.lang) return;
    app.config.lang = picked;
    app.config.save_or_log();
}

// Can be called with the box's current value at any time: an unchanged value returns before the
// configuration is written.
void set_hide_launcher_after_launch(LauncherApp& app, bool hide) {
    if (hide == app.config.hide_launcher_after_launch) return;
    app.config.hide_launcher_after_launch = hide;
    app.config.save_or_log();
}

bool sync_button_enabled(const LauncherApp& app) { return app.instance_sync_state.sync_button_enabled(app.metadata_state, app.config); }

void press_sync_button(LauncherApp& app) {
    app.instance_sync_state.press_sync_button(*app.runtime, app.metadata_state, app.config, app.gui_context());
}

void refresh(LauncherApp& app) {
    app.auth_state.refresh_account(app.config, *app.runtime);
    app.manifest_state.refresh(*app.runtime, app.gui_context());
    app.metadata_state.clear();
}

}  // namespace launcher::app
