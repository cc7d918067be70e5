#pragma once

#include "app/launcher_app.hpp"

namespace launcher::gui {

// The main window's central area, once per frame inside its panel, in this order: the instance
// list's result, the instance row, the accounts' sign-in result, the synchronisation section, the
// accounts section, the selected instance's results, the launch section.
void render_main_window(app::LauncherApp& app, bool dark_theme);

// The height of the central area's content, `width` points wide, in its tallest state, one below
// the other: the instance row, the synchronisation label, the sign-in button that takes the accounts
// row's place, the Java line, the launch button, the exit code and "Open logs folder". Each label
// is as tall as the longest of its messages in the window's language breaks into lines.
float tallest_main_window_content(const app::LauncherApp& app, float width);

}  // namespace launcher::gui
