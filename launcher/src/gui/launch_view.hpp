#pragma once

#include "app/java_state.hpp"
#include "app/launch_state.hpp"
#include "config/runtime_config.hpp"
#include "runtime/runtime.hpp"

namespace launcher::gui {

// The launch section, in the current panel, in the frame's order: the Java line, the Java download
// window while a download runs, the end of a finished game, then the Launch row (Java installed
// and the instance up to date) or the Download-and-launch row. `facts` were read from the main
// window's states this frame; `actions` reach the synchronisation and the Java download.
void render_launch_section(app::LaunchState& launch, const app::LaunchFacts& facts, app::LaunchActions& actions,
                           app::JavaState& java, const config::Config& config, shared::runtime::Runtime& runtime,
                           bool dark_theme);

}  // namespace launcher::gui
