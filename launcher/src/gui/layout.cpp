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

void for_each_wrapped_line(const char* begin, const char* end, float width, const std::function<void(const char*, const char*)>& line) {
    ImFont* face = ImGui::GetFont();
    const float scale = ImGui::GetFontSize() / face->FontSize;
    const char* start = begin;
    do {
        const char* stop = face->CalcWordWrapPositionA(scale, start, end, width);
        if (stop == start && start < end) ++stop;  // not even one character fits
        line(start, stop);
        start = stop;
        while (start < end && *start == ' ') ++start;  // a line does not begin with the blank it broke at
    } while (start < end);
}

void centred_text(std::string_view text) {
    const float width = ImGui::GetContentRegionAvail().x;
    const char* const end = text.data() + text.size();
    const char* paragraph = text.data();
    while (true) {
        const char* paragraph_end = std::find(paragraph, end, '\n');
        for_each_wrapped_line(paragraph, paragraph_end, width, centred_line);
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
