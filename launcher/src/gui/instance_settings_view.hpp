#pragma once

#include <functional>
#include <string>
#include <string_view>

#include "app/launcher_app.hpp"

namespace launcher::gui {

// The instance settings window while it is open and the selected instance's metadata is cached
// (without the metadata it closes): the Java path row with "Select Java path", which opens the
// system's file dialog and waits for the check of the chosen file, then the memory slider.
void render_instance_settings_window(app::LauncherApp& app);

// A slider over 0 to 1 with `value_text` beside it instead of the position. A Ctrl+click turns the
// slider into a text field (until it loses focus) whose every edit goes to `typed`. Returns
// whether the slider was dragged.
bool text_slider(const char* id, float& position, const std::string& value_text, const std::function<void(std::string_view)>& typed);

}  // namespace launcher::gui
