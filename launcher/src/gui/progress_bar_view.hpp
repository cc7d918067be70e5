#pragma once

#include "tasks/progress_bar.hpp"
#include "config/lang.hpp"

namespace launcher::gui {

enum class LabelAlign { Left, Centre };

// Draws the bar's message (when set) as a label and the bar below it, in the current panel.
void render_progress_bar(const tasks::GuiProgressBar& bar, config::Lang lang, LabelAlign align = LabelAlign::Left);

}  // namespace launcher::gui
