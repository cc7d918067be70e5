#pragma once

#include <imgui.h>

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

}  // namespace test_support
