#pragma once

#include "config/lang.hpp"
#include "tasks/progress_bar.hpp"
#include "update_app/app.hpp"

namespace launcher::gui {

// The updater screen, once per frame inside its panel: the frame's work (see UpdateApp::frame),
// then what it shows (render_update_view).
void render_update_app(update_app::UpdateApp& app);

// What the updater screen shows in `view`, top to bottom and centred: the label, the download bar
// or the proceed button, in `lang`. True when the proceed button was clicked.
bool render_update_view(const update_app::UpdateView& view, const tasks::GuiProgressBar& bar, config::Lang lang);

// The proceed button, centred, in `lang`: true when clicked (the screen then goes on to the main
// window).
bool render_close_button(config::Lang lang);

}  // namespace launcher::gui
