#pragma once

#include "app/launcher_app.hpp"

namespace launcher::gui {

// The bottom bar, once per frame in one horizontal row of its panel, before the central area: the
// launcher folder ("📂"), the launcher settings ("⚙", with its window), the language, "Sync
// instance" and the refresh ("🔄").
void render_bottom_bar(app::LauncherApp& app);

}  // namespace launcher::gui
