#pragma once

#include "app/launcher_app.hpp"

namespace launcher::gui {

// The main window's central area, once per frame inside its panel, in this order: the instance
// list's result, the instance row, the accounts' sign-in result, the synchronisation section, the
// accounts section, the selected instance's results, the launch section.
void render_main_window(app::LauncherApp& app, bool dark_theme);

}  // namespace launcher::gui
