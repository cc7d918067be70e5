/*
 * Draws a few emoji signs as vector shapes and offers a button and a combo that accept labels
 * starting with one. split_icon_label separates the sign from the text, icon_space puts blanks in
 * its place so that ImGui reserves the room, and draw_icon paints over those blanks once the
 * widget has been laid out. Labels without a known sign go to the plain ImGui widgets.
 */
#include "gui/icons.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <numbers>
#include <string>
#include <utility>

#include "gui/widgets.hpp"

namespace launcher::gui {

namespace {

// Matched as UTF-8 bytes at the start of a label. A new sign also needs a case in draw_icon, or
// its place stays blank.
constexpr std::array kSigns{
    std::pair{std::string_view("\xF0\x9F\x93\x82"), Icon::Folder},   // 📂
    std::pair{std::string_view("\xF0\x9F\x94\x84"), Icon::Refresh},  // 🔄
    std::pair{std::string_view("\xF0\x9F\x8C\x90"), Icon::Globe},    // 🌐
};

constexpr float kPi = std::numbers::pi_v<float>;

void draw_folder(ImDrawList& list, ImVec2 min, float s, ImU32 color) {
    // All measures are fractions of the size `s`, but a line never gets thinner than one pixel: at
    // size 10 the 0.8 is raised to 1.
    const float stroke = std::max(1.0F, s * 0.08F);
    const ImVec2 body_min(min.x + s * 0.08F, min.y + s * 0.3F);
    const ImVec2 body_max(min.x + s * 0.92F, min.y + s * 0.85F);
    // The tab reaches one stroke into the body, so no gap shows between it and the outline.
    list.AddRectFilled(ImVec2(body_min.x, min.y + s * 0.18F), ImVec2(min.x + s * 0.45F, body_min.y + stroke), color,
                       s * 0.06F);
    list.AddRect(body_min, body_max, color, s * 0.08F, 0, stroke);
}

void draw_refresh(ImDrawList& list, ImVec2 min, float s, ImU32 color) {
    const ImVec2 centre(min.x + s * 0.5F, min.y + s * 0.5F);
    const float radius = s * 0.34F;
    const float stroke = std::max(1.0F, s * 0.09F);
    // Two arcs with an arrowhead each, turning clockwise.
    for (const float start : {-0.5F * kPi + 0.35F, 0.5F * kPi + 0.35F}) {
        // Each arc starts 0.35 radians late and ends 0.35 early, which leaves gaps of 0.7 for the
        // arrowheads. Angles grow clockwise because y points down on the screen.
        const float end = start + kPi - 0.7F;
        list.PathArcTo(centre, radius, start, end, 12);
        list.PathStroke(color, 0, stroke);
        const ImVec2 tip(centre.x + std::cos(end) * radius, centre.y + std::sin(end) * radius);
        const ImVec2 along(-std::sin(end), std::cos(end));  // the direction of travel
        const ImVec2 out(std::cos(end), std::sin(end));
        const float head = s * 0.16F;
        list.AddTriangleFilled(ImVec2(tip.x + along.x * head, tip.y + along.y * head),
                               ImVec2(tip.x + out.x * head, tip.y + out.y * head),
                               ImVec2(tip.x - out.x * head, tip.y - out.y * head), color);
    }
}

void draw_globe(ImDrawList& list, ImVec2 min, float s, ImU32 color) {
    const ImVec2 centre(min.x + s * 0.5F, min.y + s * 0.5F);
    const float radius = s * 0.4F;
    const float stroke = std::max(1.0F, s * 0.07F);
    list.AddCircle(centre, radius, color, 20, stroke);
    // The meridian: an ellipse half as wide as the globe.
    constexpr int kSegments = 20;
    // The last step, i == kSegments, repeats the first point; the path is stroked as an open line
    // and would otherwise miss its final segment.
    for (int i = 0; i <= kSegments; ++i) {
        const float a = 2.0F * kPi * static_cast<float>(i) / kSegments;
        list.PathLineTo(ImVec2(centre.x + std::cos(a) * radius * 0.45F, centre.y + std::sin(a) * radius));
    }
    list.PathStroke(color, 0, stroke);
    list.AddLine(ImVec2(centre.x, centre.y - radius), ImVec2(centre.x, centre.y + radius), color, stroke);
    list.AddLine(ImVec2(centre.x - radius, centre.y), ImVec2(centre.x + radius, centre.y), color, stroke);
    for (const float dy : {-0.5F, 0.5F}) {
        const float y = centre.y + dy * radius;
        // Half the chord of the circle at this height, slightly shortened to stay inside the
        // outline: for dy 0.5 it is 0.866 * 0.92, about 0.8 of the radius.
        const float half = radius * std::sqrt(1.0F - dy * dy) * 0.92F;
        list.AddLine(ImVec2(centre.x - half, y), ImVec2(centre.x + half, y), color, stroke * 0.8F);
    }
}

// Blanks at least as wide as the icon, so that the toolkit lays out the rest of the text after it.
std::string icon_space(const IconLabel& label) {
    const float space = ImGui::CalcTextSize(" ").x;
    // Rounded up so that the text cannot run into the icon: a font size of 16 and a blank 5 wide
    // give 3.2, so 4 blanks.
    const auto blanks = static_cast<std::size_t>(std::ceil(ImGui::GetFontSize() / space));
    return std::string(blanks, ' ') + std::string(label.rest);
}

}  // namespace

// The rest is a view into `label`, so the caller's text must outlive the result.
IconLabel split_icon_label(std::string_view label) {
    for (const auto& [sign, icon] : kSigns) {
        if (label.starts_with(sign)) return {icon, label.substr(sign.size())};
    }
    return {std::nullopt, label};
}

void draw_icon(ImDrawList& draw_list, Icon icon, ImVec2 min, float size, ImU32 color) {
    switch (icon) {
        case Icon::Folder: draw_folder(draw_list, min, size, color); break;
        case Icon::Refresh: draw_refresh(draw_list, min, size, color); break;
        case Icon::Globe: draw_globe(draw_list, min, size, color); break;
    }
}

bool icon_button(std::string_view label) {
    const IconLabel parts = split_icon_label(label);
    const std::string id(label);
    if (!parts.icon) return ImGui::Button(id.c_str());
    // The visible text keeps the icon's place; the full label stays the button's id.
    const std::string shown = icon_space(parts) + "##" + id;
    const bool pressed = ImGui::Button(shown.c_str());
    // This asks for the last item drawn, so nothing may come between it and the button. The frame
    // padding then moves the icon to where the text begins.
    const ImVec2 min = ImGui::GetItemRectMin();
    const ImGuiStyle& style = ImGui::GetStyle();
    draw_icon(*ImGui::GetWindowDrawList(), *parts.icon, ImVec2(min.x + style.FramePadding.x, min.y + style.FramePadding.y),
              ImGui::GetFontSize(), ImGui::GetColorU32(ImGuiCol_Text));
    return pressed;
}

// As with BeginCombo, the caller must call EndCombo when this returns true, and only then.
bool begin_icon_combo(const char* id, std::string_view preview) {
    const IconLabel parts = split_icon_label(preview);
    if (!parts.icon) return ImGui::BeginCombo(id, std::string(preview).c_str());
    const ComboBox box = begin_combo_drawing_its_text(id, icon_space(parts).c_str());
    const ImGuiStyle& style = ImGui::GetStyle();
    // While the list is open, ImGui's current window is the popup, so the icon goes to the draw
    // list returned with the box and is placed by the box's own frame.
    draw_icon(*box.draw_list, *parts.icon, ImVec2(box.frame.Min.x + style.FramePadding.x, box.frame.Min.y + style.FramePadding.y),
              ImGui::GetFontSize(), ImGui::GetColorU32(ImGuiCol_Text));
    return box.open;
}

}  // namespace launcher::gui
