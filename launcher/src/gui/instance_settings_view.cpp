#include "gui/instance_settings_view.hpp"

#include <algorithm>
#include <array>
#include <cstring>

#include <imgui.h>
#include <imgui_internal.h>

#include "app/instance_settings.hpp"
#include "gui/fonts.hpp"
#include "gui/layout.hpp"
#include "gui/widgets.hpp"
#include "platform/platform.hpp"

namespace launcher::gui {

namespace {

using lang::LangMessage;

void render_contents(app::LauncherApp& app, const version::CompleteVersionMetadata& metadata) {
    const config::Lang lang = app.config.lang;
    const app::SettingsState& settings = app.settings_state;
    if (!settings.java_path_text) {
        ImGui::TextUnformatted(LangMessage(LangMessage::NoJavaPath).to_string(lang).c_str());
    } else {
        ImGui::TextUnformatted(LangMessage(LangMessage::SelectedJavaPath).to_string(lang).c_str());
        ImGui::PushFont(font(FontStyle::Mono));
        // A path wider than the largest window breaks after a "/", where it can.
        ImGui::TextUnformatted(broken_like_a_link(*settings.java_path_text, floating_content_width()).c_str());
        ImGui::PopFont();
    }
    if (ImGui::Button(LangMessage(LangMessage::SelectJavaPath).to_string(lang).c_str())) {
        // Modal: the window waits for the dialog and then for the check of the chosen file.
        app::choose_java_path(app, metadata, shared::platform::choose_file());
    }
    ImGui::TextUnformatted(LangMessage(LangMessage::AllocatedMemory).to_string(lang).c_str());
    const float before = app.settings_state.memory_slider;
    text_slider("##memory", app.settings_state.memory_slider, app::memory_slider_text(app),
                [&app](std::string_view typed) { app::type_memory(app, typed); });
    app::apply_memory_slider(app, metadata, before);
}

// The slider without a text, or, after a Ctrl+click on it and until it loses focus, a text field
// in its place whose every edit goes to `typed`. True when the slider was dragged.
bool slider_or_text_field(const char* id, float& position, const std::string& value_text,
                          const std::function<void(std::string_view)>& typed) {
    ImGuiWindow* window = ImGui::GetCurrentWindow();
    const ImGuiID item = window->GetID(id);
    const ImGuiIO& io = ImGui::GetIO();
    const ImVec2 size(ImGui::CalcItemWidth(), ImGui::GetFrameHeight());
    const ImRect frame(window->DC.CursorPos, ImVec2(window->DC.CursorPos.x + size.x, window->DC.CursorPos.y + size.y));
    const bool starts_typing = io.KeyCtrl && io.MouseClicked[0] && ImGui::IsWindowHovered() && frame.Contains(io.MousePos);
    if (!ImGui::TempInputIsActive(item) && !starts_typing) return ImGui::SliderFloat(id, &position, 0.0F, 1.0F, "", ImGuiSliderFlags_NoInput);
    // The slider's place becomes a text field, as the toolkit does for its own Ctrl+click input,
    // but the typed text is handed over whole rather than read as a number.
    ImGui::ItemSize(frame, ImGui::GetStyle().FramePadding.y);
    if (!ImGui::ItemAdd(frame, item)) return false;
    std::array<char, 64> buffer{};
    std::strncpy(buffer.data(), value_text.c_str(), buffer.size() - 1);
    if (ImGui::TempInputText(frame, item, id, buffer.data(), static_cast<int>(buffer.size()), ImGuiInputTextFlags_AutoSelectAll)) {
        typed(buffer.data());
    }
    return false;
}

}  // namespace

void render_instance_settings_window(app::LauncherApp& app) {
    const app::SharedMetadata metadata = app.metadata_state.get_version_metadata(app.config);
    if (!metadata) {
        app.settings_state.instance_settings_open = false;
        return;
    }
    if (!app.settings_state.instance_settings_open) return;
    const std::string title = window_title(LangMessage::InstanceSettings, app.config.lang, "instance_settings");
    place_floating_window(title);
    if (ImGui::Begin(title.c_str(), &app.settings_state.instance_settings_open, kFloatingWindowFlags)) render_contents(app, *metadata);
    ImGui::End();
}

bool text_slider(const char* id, float& position, const std::string& value_text, const std::function<void(std::string_view)>& typed) {
    // The value text stands beside the slider, where its grab never covers a digit. Its room fits
    // any setting up to six digits, so the slider keeps its width as the value changes; the slider
    // takes the rest of the row, and at least enough for fine steps.
    constexpr float kLeastSliderWidth = 200.0F;
    const ImGuiStyle& style = ImGui::GetStyle();
    const float text_room = std::max(ImGui::CalcTextSize(value_text.c_str()).x, ImGui::CalcTextSize("000000M").x);
    ImGui::SetNextItemWidth(std::max(kLeastSliderWidth, ImGui::GetContentRegionAvail().x - text_room - style.ItemInnerSpacing.x));
    const bool dragged = slider_or_text_field(id, position, value_text, typed);
    ImGui::SameLine(0, style.ItemInnerSpacing.x);
    ImGui::TextUnformatted(value_text.c_str());
    return dragged;
}

}  // namespace launcher::gui
