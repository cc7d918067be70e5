#pragma once

#include "update_app/app.hpp"

namespace launcher::gui {

// The updater screen, once per frame inside its panel: the frame's work (see UpdateApp::frame),
// then the label, the download bar or the proceed button, top to bottom and centred.
void render_update_app(update_app::UpdateApp& app);

// The proceed button; a click tells the window to go on to the main window.
void render_close_button(update_app::UpdateApp& app);

}  // namespace launcher::gui
