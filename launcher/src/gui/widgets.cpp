#include "gui/widgets.hpp"

#include <cfloat>

#include <imgui_stdlib.h>

#include "gui/fonts.hpp"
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
    constexpr float kHeight = 50.0F;
    constexpr float kTextSize = 20.0F;
    DisabledRegion disabled(!enabled);
    ImGui::PushID(text.data(), text.data() + text.size());
    const bool clicked = sized_button("##big_button", ImVec2(ImGui::GetContentRegionAvail().x, kHeight), text, kTextSize);
    ImGui::PopID();
    return clicked;
}

bool hyperlink(std::string_view text, std::string_view url) {
    const char* end = text.data() + text.size();
    if (text.empty()) return false;
    const ImVec2 extent = ImGui::CalcTextSize(text.data(), end);
    const ImVec2 position = ImGui::GetCursorScreenPos();
    ImGui::PushID(url.data(), url.data() + url.size());
    const bool clicked = ImGui::InvisibleButton("##link", extent);
    ImGui::PopID();
    const ImU32 colour = ImGui::GetColorU32(ImGuiCol_ButtonActive);
    ImDrawList* draw_list = ImGui::GetWindowDrawList();
    draw_list->AddText(position, colour, text.data(), end);
    if (ImGui::IsItemHovered()) {
        ImGui::SetMouseCursor(ImGuiMouseCursor_Hand);
        const float baseline = position.y + extent.y;
        draw_list->AddLine(ImVec2(position.x, baseline), ImVec2(position.x + extent.x, baseline), colour);
    }
    if (clicked) utils::open_web_link(url);
    return clicked;
}

ImVec4 to_imvec4(app::LabelColour colour) {
    return ImVec4(colour.red / 255.0F, colour.green / 255.0F, colour.blue / 255.0F, colour.alpha / 255.0F);
}

bool is_dark_theme(const ImGuiStyle& style) {
    const ImVec4& background = style.Colors[ImGuiCol_WindowBg];
    return 0.299F * background.x + 0.587F * background.y + 0.114F * background.z < 0.5F;
}

}  // namespace launcher::gui
