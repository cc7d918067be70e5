#include "gui/widgets.hpp"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include <imgui_stdlib.h>

#include "gui/fonts.hpp"
#include "gui/layout.hpp"
#include "utils/web_link.hpp"

namespace launcher::gui {

DisabledRegion::DisabledRegion(bool disabled) : disabled_(disabled) {
    // The toolkit recommends not to open a region that disables nothing.
    if (disabled_) ImGui::BeginDisabled();
}

DisabledRegion::~DisabledRegion() {
    if (disabled_) ImGui::EndDisabled();
}

bool text_field(const char* id, std::string& text, TextFieldKind kind) {
    const ImGuiInputTextFlags flags = kind == TextFieldKind::Masked ? ImGuiInputTextFlags_Password : ImGuiInputTextFlags_None;
    return ImGui::InputText(id, &text, flags);
}

void sized_label(std::string_view text, float size) {
    ImFont* face = font(FontStyle::Large);
    const char* end = text.data() + text.size();
    const ImVec2 extent = face->CalcTextSizeA(size, FLT_MAX, 0.0F, text.data(), end);
    const ImVec2 position = ImGui::GetCursorScreenPos();
    ImGui::Dummy(extent);
    ImGui::GetWindowDrawList()->AddText(face, size, position, ImGui::GetColorU32(ImGuiCol_Text), text.data(), end);
}

bool sized_button(const char* id, ImVec2 size, std::string_view label, float label_size) {
    const bool clicked = ImGui::Button(id, size);
    ImFont* face = font(FontStyle::Large);
    const char* end = label.data() + label.size();
    const ImVec2 extent = face->CalcTextSizeA(label_size, FLT_MAX, 0.0F, label.data(), end);
    const ImVec2 min = ImGui::GetItemRectMin();
    const ImVec2 max = ImGui::GetItemRectMax();
    const ImVec2 position((min.x + max.x - extent.x) / 2, (min.y + max.y - extent.y) / 2);
    // GetColorU32 applies the style's alpha, so the label fades with a disabled button.
    ImGui::GetWindowDrawList()->AddText(face, label_size, position, ImGui::GetColorU32(ImGuiCol_Text), label.data(), end);
    return clicked;
}

std::string window_title(const lang::LangMessage& title, config::Lang lang, std::string_view id) {
    return title.to_string(lang) + "###" + std::string(id);
}

bool big_button_clicked(std::string_view text, bool enabled) {
    constexpr float kTextSize = 20.0F;
    DisabledRegion disabled(!enabled);
    // The text is the button's identity; sized_button draws it at its size.
    const std::string id = "##" + std::string(text);
    return sized_button(id.c_str(), ImVec2(ImGui::GetContentRegionAvail().x, kBigButtonHeight), text, kTextSize);
}

bool hyperlink(std::string_view text, std::string_view url, float wrap_width) {
    if (text.empty()) return false;
    ImFont* face = ImGui::GetFont();
    const float size = ImGui::GetFontSize();
    struct Line {
        const char* begin;
        const char* end;
        float width;
    };
    std::vector<Line> lines;
    float widest = 0;
    for_each_link_line(text.data(), text.data() + text.size(), wrap_width, [&](const char* begin, const char* end) {
        lines.push_back({begin, end, face->CalcTextSizeA(size, FLT_MAX, 0.0F, begin, end).x});
        widest = std::max(widest, lines.back().width);
    });
    const float line_height = ImGui::GetTextLineHeight();
    const ImVec2 position = ImGui::GetCursorScreenPos();
    ImGui::PushID(url.data(), url.data() + url.size());
    // Whole points: a window sized to its contents takes their size in whole points, rounded down.
    const bool clicked = ImGui::InvisibleButton("##link", ImVec2(std::ceil(widest), line_height * static_cast<float>(lines.size())));
    ImGui::PopID();
    const bool hovered = ImGui::IsItemHovered();
    if (hovered) ImGui::SetMouseCursor(ImGuiMouseCursor_Hand);
    const ImU32 colour = ImGui::GetColorU32(ImGuiCol_ButtonActive);
    ImDrawList* draw_list = ImGui::GetWindowDrawList();
    float top = position.y;
    for (const Line& line : lines) {
        draw_list->AddText(face, size, ImVec2(position.x, top), colour, line.begin, line.end);
        top += line_height;
        // Under the pointer each line is underlined.
        if (hovered) draw_list->AddLine(ImVec2(position.x, top), ImVec2(position.x + line.width, top), colour);
    }
    if (clicked) utils::open_web_link(url);
    return clicked;
}

ImVec4 shown_over(app::LabelColour colour, const ImVec4& background) {
    const float uncovered = 1.0F - static_cast<float>(colour.alpha) / 255.0F;
    const auto channel = [uncovered](std::uint8_t value, float under) {
        return std::min(1.0F, static_cast<float>(value) / 255.0F + under * uncovered);
    };
    return ImVec4(channel(colour.red, background.x), channel(colour.green, background.y), channel(colour.blue, background.z), 1.0F);
}

namespace {

// Relative luminance and contrast ratio as the accessibility guidelines define them.
float luminance(const ImVec4& colour) {
    const auto linear = [](float value) { return value <= 0.03928F ? value / 12.92F : std::pow((value + 0.055F) / 1.055F, 2.4F); };
    return 0.2126F * linear(colour.x) + 0.7152F * linear(colour.y) + 0.0722F * linear(colour.z);
}

float contrast(const ImVec4& a, const ImVec4& b) {
    const float lighter = std::max(luminance(a), luminance(b));
    const float darker = std::min(luminance(a), luminance(b));
    return (lighter + 0.05F) / (darker + 0.05F);
}

// A style colour (alpha not premultiplied) as it shows over an opaque `background`.
ImVec4 blended_over(const ImVec4& colour, const ImVec4& background) {
    const auto channel = [&](float value, float under) { return value * colour.w + under * (1.0F - colour.w); };
    return ImVec4(channel(colour.x, background.x), channel(colour.y, background.y), channel(colour.z, background.z), 1.0F);
}

// The size to draw `text` at so that it fits `room` points: the font's, or smaller (in quarter
// points) down to three quarters of it, past which it is clipped.
float fitting_size(std::string_view text, float room) {
    constexpr float kSmallest = 0.75F;
    const float size = ImGui::GetFontSize();
    const float width = ImGui::GetFont()->CalcTextSizeA(size, FLT_MAX, 0.0F, text.data(), text.data() + text.size()).x;
    if (width <= room) return size;
    return std::floor(size * std::max(kSmallest, room / width) * 4) / 4;
}

// `name` and `status` as they fit `room` points at `size`: whole, or the name's first characters
// (without the blanks before the cut) and an ellipsis in place of the rest.
std::string shortened_to_fit(std::string_view name, std::string_view status, float size, float room) {
    const auto width = [&](std::string_view text) {
        // An empty view may have no data, which the toolkit would read as a text ending in a NUL.
        return text.empty() ? 0.0F : ImGui::GetFont()->CalcTextSizeA(size, FLT_MAX, 0.0F, text.data(), text.data() + text.size()).x;
    };
    const std::string whole = std::string(name) + std::string(status);
    if (width(whole) <= room) return whole;
    constexpr std::string_view kEllipsis = "\xE2\x80\xA6";  // …
    const float left = room - width(kEllipsis) - width(status);
    const char* const end = name.data() + name.size();
    const char* kept = name.data();
    float used = 0;
    while (kept < end) {
        const char* next = next_character(kept, end);
        used += width(std::string_view(kept, static_cast<std::size_t>(next - kept)));
        if (used > left) break;
        kept = next;
    }
    while (kept > name.data() && kept[-1] == ' ') --kept;
    return std::string(name.data(), kept) + std::string(kEllipsis) + std::string(status);
}

// Text that must stay readable on `under`: below 3:1 it is outlined in black or white, whichever
// stands out more from the text.
void draw_readable_text(ImDrawList& draw_list, ImVec2 position, float size, std::string_view text, const ImVec4& colour,
                        const ImVec4& under, const ImVec4& clip) {
    constexpr float kReadableContrast = 3.0F;
    const char* end = text.data() + text.size();
    ImFont* face = ImGui::GetFont();
    if (contrast(colour, under) < kReadableContrast) {
        const ImVec4 black(0, 0, 0, 1), white(1, 1, 1, 1);
        const ImU32 outline = ImGui::GetColorU32(contrast(colour, black) >= contrast(colour, white) ? black : white);
        for (const ImVec2 step : {ImVec2(-1, 0), ImVec2(1, 0), ImVec2(0, -1), ImVec2(0, 1)}) {
            draw_list.AddText(face, size, ImVec2(position.x + step.x, position.y + step.y), outline, text.data(), end, 0.0F, &clip);
        }
    }
    draw_list.AddText(face, size, position, ImGui::GetColorU32(colour), text.data(), end, 0.0F, &clip);
}

}  // namespace

void status_label(std::string_view text, app::LabelColour colour) {
    ImGui::PushStyleColor(ImGuiCol_Text, shown_over(colour, ImGui::GetStyleColorVec4(ImGuiCol_WindowBg)));
    ImGui::PushTextWrapPos(0.0F);  // at the edge of the space it is drawn in
    ImGui::TextUnformatted(text.data(), text.data() + text.size());
    ImGui::PopTextWrapPos();
    ImGui::PopStyleColor();
}

ComboBox begin_combo_drawing_its_text(const char* id, const char* placeholder) {
    ComboBox box;
    box.draw_list = ImGui::GetWindowDrawList();
    const ImVec2 min = ImGui::GetCursorScreenPos();
    const float height = ImGui::GetFrameHeight();
    box.frame = ImRect(min, ImVec2(min.x + ImGui::CalcItemWidth() - height, min.y + height));  // the arrow is a square
    box.open = ImGui::BeginCombo(id, placeholder);
    return box;
}

bool begin_status_combo(const char* id, std::string_view shown, const std::optional<app::LabelColour>& colour,
                        std::string_view status) {
    const ComboBox box = begin_combo_drawing_its_text(id, "");
    const ImGuiStyle& style = ImGui::GetStyle();
    const ImVec4& window = style.Colors[ImGuiCol_WindowBg];
    const ImVec4 text = colour ? shown_over(*colour, window) : style.Colors[ImGuiCol_Text];
    // A value longer than the box is drawn smaller, and where that is not enough the name gives
    // way, so that the status after it stays whole.
    const float room = box.frame.GetWidth() - 2 * style.FramePadding.x;
    const float size = fitting_size(std::string(shown) + std::string(status), room);
    const std::string drawn = shortened_to_fit(shown, status, size, room);
    const ImVec2 position(box.frame.Min.x + style.FramePadding.x, box.frame.GetCenter().y - size / 2);
    const ImVec4 clip(box.frame.Min.x, box.frame.Min.y, box.frame.Max.x, box.frame.Max.y);
    draw_readable_text(*box.draw_list, position, size, drawn, text, blended_over(style.Colors[ImGuiCol_FrameBg], window), clip);
    return box.open;
}

void place_floating_window(const std::string& title) {
    const ImGuiStyle& style = ImGui::GetStyle();
    const ImVec2 display = ImGui::GetIO().DisplaySize;
    const float title_width = ImGui::CalcTextSize(title.c_str(), nullptr, true).x + style.FramePadding.x * 2 +
                              ImGui::GetFontSize() + style.ItemInnerSpacing.x;  // room for the close control
    const ImVec2 largest = floating_window_max_size();
    ImGui::SetNextWindowSizeConstraints(ImVec2(std::min(title_width, largest.x), 0), largest);
    ImGuiWindow* window = ImGui::FindWindowByName(title.c_str());
    if (window == nullptr || !window->WasActive) {
        // A window shown before still has the size its contents had then: like a new one, it is
        // hidden for a frame while it measures them, and centred at its size now.
        if (window != nullptr) window->HiddenFramesCannotSkipItems = 2;  // Begin counts one down first
        ImGui::SetNextWindowPos(ImVec2(display.x / 2, display.y / 2), ImGuiCond_Appearing, ImVec2(0.5F, 0.5F));
        return;
    }
    // Measured, and centred in this frame at that size: nothing to move.
    if (window->SetWindowPosVal.x != FLT_MAX) return;
    // A window sized to its contents takes in this frame the size its contents had in the last
    // one (after the constraints above); where that would reach past an edge, it moves inside.
    const ImVec2 size = ImGui::CalcWindowNextAutoFitSize(window);
    const ImVec2 inside(std::clamp(window->Pos.x, 0.0F, std::max(0.0F, display.x - size.x)),
                        std::clamp(window->Pos.y, 0.0F, std::max(0.0F, display.y - size.y)));
    if (inside.x != window->Pos.x || inside.y != window->Pos.y) ImGui::SetNextWindowPos(inside, ImGuiCond_Always);
}

ImVec2 floating_window_max_size() {
    const ImVec2 display = ImGui::GetIO().DisplaySize;
    const ImVec2 margin = ImGui::GetStyle().DisplaySafeAreaPadding;
    return ImVec2(display.x - 2 * margin.x, display.y - 2 * margin.y);
}

float floating_content_width() { return floating_window_max_size().x - 2 * ImGui::GetStyle().WindowPadding.x; }

void use_launcher_style(ImGuiStyle& style) {
    ImGui::StyleColorsDark(&style);
    style.Colors[ImGuiCol_WindowBg].w = 1.0F;
    style.Colors[ImGuiCol_PopupBg].w = 1.0F;
}

bool is_dark_theme(const ImGuiStyle& style) {
    const ImVec4& background = style.Colors[ImGuiCol_WindowBg];
    return 0.299F * background.x + 0.587F * background.y + 0.114F * background.z < 0.5F;
}

}  // namespace launcher::gui
