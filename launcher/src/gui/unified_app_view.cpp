/*
 * Chooses in each frame between the updater's screen and the launcher's, and lays the latter out.
 * The launcher's layout starts at the bottom: the bar's height decides where the central area
 * ends, and the tallest content, rather than what is shown at the moment, decides the card's
 * margins. What happens on closing and which background is used also depend on what the app
 * reports.
 */
#include "gui/unified_app_view.hpp"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include <unistd.h>

#include "gui/bottom_bar_view.hpp"
#include "gui/main_window_view.hpp"
#include "gui/update_app_view.hpp"
#include "gui/widgets.hpp"

namespace launcher::gui {

namespace {

// NoBringToFrontOnFocus keeps a click on a panel from raising it above the floating windows.
constexpr ImGuiWindowFlags kPanelFlags = ImGuiWindowFlags_NoTitleBar | ImGuiWindowFlags_NoResize | ImGuiWindowFlags_NoMove |
                                         ImGuiWindowFlags_NoCollapse | ImGuiWindowFlags_NoSavedSettings |
                                         ImGuiWindowFlags_NoBringToFrontOnFocus;
constexpr float kBottomSpacing = 5.0F;

// A panel over `min` to `max` of the window; its contents go between this and ImGui::End().
void begin_panel(const char* id, ImVec2 min, ImVec2 max, ImGuiWindowFlags flags = kPanelFlags) {
    // Position and size apply to the next Begin only, so they are set first.
    ImGui::SetNextWindowPos(min);
    ImGui::SetNextWindowSize(ImVec2(max.x - min.x, max.y - min.y));
    ImGui::Begin(id, nullptr, flags);
}

void render_updater(update_app::UpdateApp& updater) {
    begin_panel("##updater", ImVec2(0, 0), ImGui::GetIO().DisplaySize);
    render_update_app(updater);
    ImGui::End();
}

}  // namespace

void render_launcher(app::LauncherApp& launcher) {
    const ImVec2 display = ImGui::GetIO().DisplaySize;
    const float bottom = display.y - bottom_panel_height();

    // Begin takes over the padding for its window, so it can be popped straight after and the
    // bar's contents see the ordinary style.
    ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, ImVec2(ImGui::GetStyle().WindowPadding.x, kBottomSpacing));
    begin_panel("##bottom_bar", ImVec2(0, bottom), display, kPanelFlags | ImGuiWindowFlags_NoScrollbar);
    ImGui::PopStyleVar();
    render_bottom_bar(launcher);
    ImGui::End();

    const bool dark_theme = is_dark_theme(ImGui::GetStyle());
    // Must match the card's inner width, because labels wrap at it: the margins take 2 * (127 +
    // 30) = 314 points, which leaves 486 of 800.
    const float content_width = display.x - 2 * (CentralFrame::kOuterMarginX + CentralFrame::kInnerMargin);
    const float margin_y = central_margin_y(bottom, tallest_main_window_content(launcher, content_width));
    ImGui::PushStyleVar(ImGuiStyleVar_WindowRounding, CentralFrame::kCornerRadius);
    ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, ImVec2(CentralFrame::kInnerMargin, CentralFrame::kInnerMargin));
    ImGui::PushStyleVar(ImGuiStyleVar_WindowBorderSize, 1.0F);
    begin_panel("##central", ImVec2(CentralFrame::kOuterMarginX, margin_y), ImVec2(display.x - CentralFrame::kOuterMarginX, bottom - margin_y));
    ImGui::PopStyleVar(3);
    render_main_window(launcher, dark_theme);
    ImGui::End();
}

float bottom_panel_height() { return ImGui::GetFrameHeight() + 2 * kBottomSpacing; }

float central_margin_y(float height, float tallest_content) {
    const float card = tallest_content + 2 * CentralFrame::kInnerMargin;
    // In a height of 600, content of 400 makes a card of 460 and a margin of 70. Content of 300
    // would give 120, held to 100, and content of 580 would give -20, held to 0.
    return std::clamp(std::floor((height - card) / 2), 0.0F, CentralFrame::kOuterMarginY);
}

void UnifiedAppWindow::update(const tasks::GuiContext& context) {
    if (!app_.launcher_active()) {
        if (update_app::UpdateApp* updater = app_.updater()) render_updater(*updater);
        // Runs with or without an updater. The return after it leaves the launcher to a later
        // frame, even if this call makes it active.
        app_.finish_updater_frame(context);
        return;
    }
    if (app::LauncherApp* launcher = app_.launcher()) render_launcher(*launcher);
}

void UnifiedAppWindow::on_exit() {
    // On the other path _exit runs no destructors or exit handlers, which is why the stdio buffers
    // are flushed by hand.
    if (!app_.exits_at_once_on_close()) return;
    // The updater's runtime is not shut down: a check or download in flight is simply abandoned.
    std::fflush(nullptr);
    ::_exit(0);
}

std::array<float, 4> UnifiedAppWindow::clear_color(const ImGuiStyle& style) const {
    if (!app_.updater_background()) return App::clear_color(style);
    // Grey 12 at alpha 180, premultiplied.
    constexpr float kAlpha = 180.0F / 255.0F;
    // Premultiplied means the grey carries the alpha itself: 0.047 * 0.706 is about 0.033.
    constexpr float kGrey = 12.0F / 255.0F * kAlpha;
    return {kGrey, kGrey, kGrey, kAlpha};
}

}  // namespace launcher::gui
