#pragma once

#include <optional>

#include <imgui.h>
#include <imgui_internal.h>

#include "support/drawn_items.hpp"
#include "support/headless_context.hpp"

namespace test_support {

// The headless context of the window tests: the interactive items of each frame are recorded and
// their identities checked (DrawnItems).
class HeadlessImGui : public HeadlessContext {
public:
    const DrawnItems& items() const { return items_; }

private:
    DrawnItems items_{context()};  // released before the context
};

// Input through the toolkit for drawing code that does not say where it put its widgets. `frame`
// builds one whole frame (NewFrame to EndFrame).

// Moves the mouse over `area` (one frame per spot) until the item `id` is hovered; where that was.
template <class Frame>
std::optional<ImVec2> find_item(Frame frame, ImGuiID id, const ImRect& area) {
    ImGuiIO& io = ImGui::GetIO();
    for (float y = area.Min.y + 1; y < area.Max.y; y += 3) {
        for (float x = area.Min.x + 1; x < area.Max.x; x += 6) {
            io.MousePos = ImVec2(x, y);
            frame();
            if (ImGui::GetCurrentContext()->HoveredId == id) return io.MousePos;
        }
    }
    return std::nullopt;
}

// A left click at `position`: the mouse moves there, goes down, comes up, a frame each.
template <class Frame>
void click(Frame frame, ImVec2 position) {
    ImGuiIO& io = ImGui::GetIO();
    io.MousePos = position;
    frame();
    io.MouseDown[0] = true;
    frame();
    io.MouseDown[0] = false;
    frame();
}

// The window named `name` (its "###" identity) as the last frame left it, if it was drawn.
inline ImGuiWindow* drawn_window(const char* name) {
    ImGuiWindow* window = ImGui::FindWindowByName(name);
    return window != nullptr && window->Active ? window : nullptr;
}

}  // namespace test_support
