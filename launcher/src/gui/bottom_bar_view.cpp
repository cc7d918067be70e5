/*
 * Draws the row of launcher controls from the current LauncherApp on each frame and keeps nothing
 * of its own between frames. Most clicks call a function in app; the settings window is instead
 * driven by the settings_window_open flag, which the gear button sets and the window's close box
 * clears.
 */
#include "gui/bottom_bar_view.hpp"

#include <string>

#include <imgui.h>

#include "app/bottom_bar.hpp"
#include "gui/icons.hpp"
#include "gui/widgets.hpp"

namespace launcher::gui {

namespace {

using config::Lang;
using lang::LangMessage;

void render_language_choice(app::LauncherApp& app) {
    Lang picked = app.config.lang;
    const std::string shown = "\xF0\x9F\x8C\x90 " + LangMessage(LangMessage::LanguageName).to_string(picked);  // 🌐
    // As wide as its text, the sign and the arrow.
    const ImGuiStyle& style = ImGui::GetStyle();
    ImGui::SetNextItemWidth(ImGui::CalcTextSize(shown.c_str()).x + ImGui::GetFontSize() + style.FramePadding.x * 2 +
                            ImGui::GetFrameHeight());
    if (begin_icon_combo("##language", shown)) {
        for (const Lang lang : {Lang::English, Lang::Russian}) {
            // Each language is named in itself, so users can find their own whatever the interface
            // currently shows.
            const std::string name = LangMessage(LangMessage::LanguageName).to_string(lang);
            if (ImGui::Selectable(name.c_str(), lang == app.config.lang)) picked = lang;
        }
        ImGui::EndCombo();
    }
    // Runs every frame, with the current language unless another entry was clicked.
    app::choose_language(app, picked);
}

void render_settings_window(app::LauncherApp& app) {
    if (!app.settings_state.settings_window_open) return;
    const std::string title = window_title(LangMessage::Settings, app.config.lang, "settings");
    place_floating_window(title);
    if (ImGui::Begin(title.c_str(), &app.settings_state.settings_window_open, kFloatingWindowFlags)) {
        // The checkbox edits a copy, so the setting itself changes only through the setter.
        bool hide = app.config.hide_launcher_after_launch;
        if (ImGui::Checkbox(LangMessage(LangMessage::HideLauncherAfterLaunch).to_string(app.config.lang).c_str(), &hide)) {
            app::set_hide_launcher_after_launch(app, hide);
        }
    }
    // ImGui requires End after every Begin, even one that returned false for a collapsed window.
    ImGui::End();
}

}  // namespace

void render_bottom_bar(app::LauncherApp& app) {
    if (icon_button("\xF0\x9F\x93\x82")) app::open_launcher_folder(app);  // 📂
    ImGui::SameLine();
    {
        DisabledRegion disabled(app.settings_state.settings_window_open);
        if (ImGui::Button("\xE2\x9A\x99##settings")) app.settings_state.settings_window_open = true;  // ⚙
    }
    ImGui::SameLine();
    render_language_choice(app);
    // The window can be drawn in the middle of the row: End returns to the panel, where the
    // following SameLine continues after the language box.
    render_settings_window(app);
    ImGui::SameLine();
    {
        DisabledRegion disabled(!app::sync_button_enabled(app));
        if (ImGui::Button(LangMessage(LangMessage::SyncInstance).to_string(app.config.lang).c_str())) app::press_sync_button(app);
    }
    ImGui::SameLine();
    if (icon_button("\xF0\x9F\x94\x84")) app::refresh(app);  // 🔄
}

}  // namespace launcher::gui
