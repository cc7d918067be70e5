#include "gui/layout.hpp"

#include <algorithm>
#include <cfloat>
#include <string>

#include <imgui.h>
#include <imgui_internal.h>

namespace launcher::gui {

void centre_next_item(float width) {
    const float free = ImGui::GetContentRegionAvail().x - width;
    if (free > 0) ImGui::SetCursorPosX(ImGui::GetCursorPosX() + free / 2);
}

const char* next_character(const char* at, const char* end) {
    unsigned int character = 0;
    return at + std::max(1, ImTextCharFromUtf8(&character, at, end));
}

namespace {

void centred_line(const char* begin, const char* end) {
    centre_next_item(ImGui::CalcTextSize(begin, end).x);
    ImGui::TextUnformatted(begin, end);
}

float text_width(const char* begin, const char* end) {
    return ImGui::GetFont()->CalcTextSizeA(ImGui::GetFontSize(), FLT_MAX, 0.0F, begin, end).x;
}

bool is_link_break(char c) { return c == '/' || c == '?' || c == '&' || c == '='; }

// Where the line of a link that begins at `start` ends (see for_each_link_line).
const char* link_line_end(const char* start, const char* end, float width) {
    const char* filled = start;  // the characters that fit so far
    float used = 0;
    const char* after_break = nullptr;
    while (filled < end) {
        const char* next = next_character(filled, end);
        const float advance = text_width(filled, next);
        if (used + advance > width && filled > start) break;
        used += advance;
        filled = next;
        if (is_link_break(filled[-1])) after_break = filled;
    }
    if (filled == end) return end;
    // A short line keeps the name or value after its last separator whole on the next one; only a
    // run without a separator that is longer than a line is cut, at the edge.
    return after_break != nullptr ? after_break : filled;
}

}  // namespace

void for_each_wrapped_line(const char* begin, const char* end, float width, const LineCallback& line) {
    ImFont* face = ImGui::GetFont();
    const float scale = ImGui::GetFontSize() / face->FontSize;
    const char* start = begin;
    do {
        const char* stop = face->CalcWordWrapPositionA(scale, start, end, width);
        if (stop == start && start < end) stop = next_character(start, end);  // not even one character fits
        line(start, stop);
        start = stop;
        while (start < end && *start == ' ') ++start;  // a line does not begin with the blank it broke at
    } while (start < end);
}

void for_each_link_line(const char* begin, const char* end, float width, const LineCallback& line) {
    if (width <= 0) {
        line(begin, end);
        return;
    }
    for (const char* start = begin; start < end;) {
        const char* stop = link_line_end(start, end, width);
        line(start, stop);
        start = stop;
    }
}

std::string broken_like_a_link(std::string_view text, float width) {
    std::string broken;
    for_each_link_line(text.data(), text.data() + text.size(), width, [&](const char* begin, const char* end) {
        if (!broken.empty()) broken += '\n';
        broken.append(begin, end);
    });
    return broken;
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
