#include "gui/layout.hpp"

#include <algorithm>
#include <string>

#include <imgui.h>

namespace launcher::gui {

void centre_next_item(float width) {
    const float free = ImGui::GetContentRegionAvail().x - width;
    if (free > 0) ImGui::SetCursorPosX(ImGui::GetCursorPosX() + free / 2);
}

void centred_text(std::string_view text) {
    const char* end = text.data() + text.size();
    centre_next_item(ImGui::CalcTextSize(text.data(), end).x);
    ImGui::TextUnformatted(text.data(), end);
}

bool centred_button(std::string_view label) {
    const std::string text(label);
    const ImGuiStyle& style = ImGui::GetStyle();
    centre_next_item(ImGui::CalcTextSize(text.c_str(), nullptr, true).x + style.FramePadding.x * 2);
    return ImGui::Button(text.c_str());
}

}  // namespace launcher::gui
