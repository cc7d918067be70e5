/*
 * Draws a progress bar and its message from one snapshot of its state, so that label, fraction and
 * text agree within a frame.
 */
#include "gui/progress_bar_view.hpp"

#include <algorithm>
#include <string>

#include <imgui.h>

#include "gui/layout.hpp"

namespace launcher::gui {

namespace {
constexpr float kMinBarWidth = 96.0F;
}  // namespace

void render_progress_bar(const tasks::GuiProgressBar& bar, config::Lang lang, LabelAlign align) {
    const tasks::ProgressBarState shown = bar.state();
    if (shown.message) {
        const std::string label = shown.message->to_string(lang);
        if (align == LabelAlign::Centre) {
            centred_text(label);
        } else {
            ImGui::TextUnformatted(label.c_str());
        }
    }
    const std::string text = tasks::progress_text(shown);
    // With only 60 points left the bar is still 96 wide and runs past the edge.
    const float width = std::max(ImGui::GetContentRegionAvail().x, kMinBarWidth);
    ImGui::ProgressBar(tasks::progress_fraction(shown), ImVec2(width, 0.0F), text.c_str());
}

}  // namespace launcher::gui
