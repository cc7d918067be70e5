#include "gui/instance_sync_view.hpp"

#include <cfloat>
#include <string>

#include <imgui.h>

#include "gui/progress_bar_view.hpp"
#include "gui/widgets.hpp"
#include "lang/lang_message.hpp"

namespace launcher::gui {

namespace {

using lang::LangMessage;

// The text in the window's language with a fixed identity, so a change of language keeps the
// window where it is.
std::string window_title(LangMessage message, config::Lang lang, const char* id) {
    return message.to_string(lang) + "###" + id;
}

// Centred when it appears, and never narrower than its title (an auto-sized window fits only its
// content).
void place_next_window(const std::string& title) {
    const ImVec2 display = ImGui::GetIO().DisplaySize;
    ImGui::SetNextWindowPos(ImVec2(display.x / 2, display.y / 2), ImGuiCond_Appearing, ImVec2(0.5F, 0.5F));
    const ImGuiStyle& style = ImGui::GetStyle();
    const float title_width = ImGui::CalcTextSize(title.c_str(), nullptr, true).x + style.FramePadding.x * 2 +
                              ImGui::GetFontSize() + style.ItemInnerSpacing.x;  // room for the close control
    ImGui::SetNextWindowSizeConstraints(ImVec2(title_width, 0), ImVec2(FLT_MAX, FLT_MAX));
}

}  // namespace

void render_sync_section(app::InstanceSyncState& state, const app::MetadataState& metadata, const config::Config& config,
                         shared::runtime::Runtime& runtime, const GuiContext& gui_context, bool dark_theme) {
    const app::StatusLabel label = state.status_label(metadata, dark_theme);
    const std::string text = label.message.to_string(config.lang);
    ImGui::PushStyleColor(ImGuiCol_Text, to_imvec4(label.colour));
    ImGui::TextUnformatted(text.c_str());
    ImGui::PopStyleColor();
    render_sync_window(state, metadata, config, runtime, gui_context);
}

void render_sync_window(app::InstanceSyncState& state, const app::MetadataState& metadata, const config::Config& config,
                        shared::runtime::Runtime& runtime, const GuiContext& gui_context) {
    constexpr ImGuiWindowFlags kFlags = ImGuiWindowFlags_AlwaysAutoResize | ImGuiWindowFlags_NoCollapse;
    if (state.sync_window_open()) {
        bool open = true;
        const std::string title = window_title(LangMessage::SyncInstance, config.lang, "sync_instance");
        place_next_window(title);
        ImGui::Begin(title.c_str(), &open, kFlags);
        bool force_overwrite = state.force_overwrite();
        if (ImGui::Checkbox(LangMessage(LangMessage::ForceOverwrite).to_string(config.lang).c_str(), &force_overwrite)) {
            state.set_force_overwrite(force_overwrite);
        }
        ImGui::TextUnformatted(LangMessage(LangMessage::ForceOverwriteWarning).to_string(config.lang).c_str());
        const app::SharedMetadata record = metadata.get_version_metadata(config);
        ImGui::BeginDisabled(record == nullptr);
        if (ImGui::Button(LangMessage(LangMessage::SyncInstance).to_string(config.lang).c_str())) {
            state.press_window_sync_button(runtime, record, config, gui_context);
        }
        ImGui::EndDisabled();
        ImGui::End();
        if (!open) state.close_sync_window();
    }

    if (state.is_syncing()) {
        const std::string title = window_title(LangMessage::InstanceSyncProgress, config.lang, "sync_progress");
        place_next_window(title);
        ImGui::Begin(title.c_str(), nullptr, kFlags);
        render_progress_bar(*state.progress_bar(), config.lang);
        if (ImGui::Button(LangMessage(LangMessage::CancelDownload).to_string(config.lang).c_str())) state.cancel();
        ImGui::End();
    }
}

}  // namespace launcher::gui
