#pragma once

#include <array>

#include <imgui.h>

#include "tasks/gui_context.hpp"

namespace launcher::gui {

// The application object the window drives, on the window's thread.
class App {
public:
    virtual ~App() = default;

    // Once per frame, between the toolkit's NewFrame and Render.
    virtual void update(const tasks::GuiContext& context) = 0;

    // Once, when the window closes, before the object is destroyed.
    virtual void on_exit() {}

    // The background behind the panels: red, green, blue, alpha from 0 to 1.
    virtual std::array<float, 4> clear_color(const ImGuiStyle& style) const {
        const ImVec4& fill = style.Colors[ImGuiCol_WindowBg];
        return {fill.x, fill.y, fill.z, fill.w};
    }
};

}  // namespace launcher::gui
