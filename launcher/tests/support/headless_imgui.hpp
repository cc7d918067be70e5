#pragma once

#include <imgui.h>
#include <imgui_internal.h>

#include <optional>

#include "gui/fonts.hpp"

namespace test_support {

// A toolkit context with the window's fonts and no window: frames can be built (not shown), so
// drawing code runs without a display. The context current before it is current again after it.
class HeadlessImGui {
public:
    HeadlessImGui() : previous_(ImGui::GetCurrentContext()), context_(ImGui::CreateContext()) {
        ImGui::SetCurrentContext(context_);  // CreateContext makes it current only when none is
        ImGuiIO& io = ImGui::GetIO();
        io.IniFilename = nullptr;
        io.DisplaySize = ImVec2(670, 450);
        io.DeltaTime = 1.0F / 60.0F;
        launcher::gui::add_fonts(*io.Fonts);
        unsigned char* pixels = nullptr;
        int width = 0, height = 0;
        io.Fonts->GetTexDataAsRGBA32(&pixels, &width, &height);
    }
    ~HeadlessImGui() {
        ImGui::DestroyContext(context_);
        ImGui::SetCurrentContext(previous_);
    }
    HeadlessImGui(const HeadlessImGui&) = delete;
    HeadlessImGui& operator=(const HeadlessImGui&) = delete;

private:
    ImGuiContext* previous_;
    ImGuiContext* context_;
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
