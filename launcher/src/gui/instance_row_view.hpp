#pragma once

#include "app/launcher_app.hpp"

namespace launcher::gui {

// The instance row, once per frame at the top of the main window, in one horizontal row: the
// selected instance's folder ("📂", only with a selection), "-" with the delete-instance window,
// "+" with the new-instance window, "⚙" with the instance settings window, and the instance
// selector over the rest of the row. A change of selection takes effect after the selector.
void render_instance_row(app::LauncherApp& app, bool dark_theme);

}  // namespace launcher::gui
