#include "gui/layout.hpp"

#include <algorithm>
#include <string>

#include <imgui.h>

namespace launcher::gui {

void centre_next_item(float width) {
    const float free = ImGui::GetContentRegionAvail().x - width;
    if (free > 0) ImGui::SetCursorPosX(ImGui::GetCursorPosX() + free / 2);
}

namespace {

void centred_line(const char* begin, const char* end) {
    centre_next_item(ImGui::CalcTextSize(begin, end).x);
    ImGui::TextUnformatted(begin, end);
}

}  // namespace

void centred_text(std::string_view text) {
    ImFont* face = ImGui::GetFont();
    const float scale = ImGui::GetFontSize() / face->FontSize;
    const float width = ImGui::GetContentRegionAvail().x;
    const char* const end = text.data() + text.size();
    const char* paragraph = text.data();
    while (true) {
        const char* paragraph_end = std::find(paragraph, end, '\n');
        const char* line = paragraph;
        do {
            const char* line_end = face->CalcWordWrapPositionA(scale, line, paragraph_end, width);
            if (line_end == line && line < paragraph_end) ++line_end;  // not even one character fits
            centred_line(line, line_end);
            line = line_end;
            while (line < paragraph_end && *line == ' ') ++line;  // the blank it broke at
        } while (line < paragraph_end);
        if (paragraph_end == end) break;
        paragraph = paragraph_end + 1;
    }
}

bool centred_button(std::string_view label) {
    const std::string text(label);
    const ImGuiStyle& style = ImGui::GetStyle();
    centre_next_item(ImGui::CalcTextSize(text.c_str(), nullptr, true).x + style.FramePadding.x * 2);
    return ImGui::Button(text.c_str());
}

}  // namespace launcher::gui
