#pragma once

#include <array>

#include <imgui.h>

#include "shell/unified_app.hpp"
#include "gui/app.hpp"

namespace launcher::gui {

// The window's application: the updater screen in a panel over the whole window, then the main
// window: the bottom bar in a panel along the bottom edge, laid out first, and the central area
// in a rounded card in the middle of what is left.
class UnifiedAppWindow final : public App {
public:
    UnifiedAppWindow(const tasks::GuiContext& context, shell::UnifiedAppSetup setup) : app_(context, std::move(setup)) {}

    void update(const tasks::GuiContext& context) override;
    // Closing the window on the updater screen ends the process at once with status 0.
    void on_exit() override;
    std::array<float, 4> clear_color(const ImGuiStyle& style) const override;

    shell::UnifiedApp& app() { return app_; }

private:
    shell::UnifiedApp app_;
};

// The card's frame around the main window's central area.
struct CentralFrame {
    static constexpr float kCornerRadius = 10.0F;
    static constexpr float kInnerMargin = 30.0F;
    static constexpr float kOuterMarginX = 127.0F;  // left and right
    static constexpr float kOuterMarginY = 100.0F;  // top and bottom, where the content fits
};

// The card's margin above and below, in an area `height` points high: 100, or less when the
// content's tallest state (`tallest_content` points) would not fit in the card between such
// margins, so that it fits with no scroll bar (the card stays in the middle).
float central_margin_y(float height, float tallest_content);

// The main window's screen, once per frame: the bottom bar in a panel along the bottom edge, laid
// out first, then the central area in the card in the middle of what is left.
void render_launcher(app::LauncherApp& launcher);

// The bottom bar's panel height: the row with 5 points of space above and below it.
float bottom_panel_height();

}  // namespace launcher::gui
