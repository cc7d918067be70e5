#pragma once

#include "app/java_state.hpp"
#include "config/lang.hpp"

namespace launcher::gui {

// The Java download window's contents, in the current panel: the download's bar in megabytes and
// the "Cancel download" button, which cancels the running download.
void render_java_download_contents(app::JavaState& state, config::Lang lang);

}  // namespace launcher::gui
