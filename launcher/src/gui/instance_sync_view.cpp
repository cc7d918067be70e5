/*
 * Shows the selected instance's synchronisation status and up to two floating windows, one to
 * start a synchronisation and one to follow it. The state object holds everything that lasts
 * between frames; this code reads it, draws, and reports clicks back through its methods. The
 * section draws the label and then calls render_sync_window, which can also be called by itself.
 */
#include "gui/instance_sync_view.hpp"

#include <string>

#include <imgui.h>

#include "gui/progress_bar_view.hpp"
#include "gui/widgets.hpp"
#include "lang/lang_message.hpp"

namespace launcher::gui {

using lang::LangMessage;

void render_sync_section(app::InstanceSyncState& state, const app::MetadataState& metadata, const config::Config& config,
                         shared::runtime::Runtime& runtime, const tasks::GuiContext& gui_context, bool dark_theme) {
    const app::StatusLabel label = state.status_label(metadata, dark_theme);
    status_label(label.message.to_string(config.lang), label.colour);
    render_sync_window(state, metadata, config, runtime, gui_context);
}

void render_sync_window(app::InstanceSyncState& state, const app::MetadataState& metadata, const config::Config& config,
                        shared::runtime::Runtime& runtime, const tasks::GuiContext& gui_context) {
    if (state.sync_window_open()) {
        // ImGui clears this local when the close button is clicked, and the state hears of it
        // after End.
        bool open = true;
        const std::string title = window_title(LangMessage::SyncInstance, config.lang, "sync_instance");
        place_floating_window(title);
        ImGui::Begin(title.c_str(), &open, kFloatingWindowFlags);
        // The checkbox edits a copy, and the setter runs only when it was toggled.
        bool force_overwrite = state.force_overwrite();
        if (ImGui::Checkbox(LangMessage(LangMessage::ForceOverwrite).to_string(config.lang).c_str(), &force_overwrite)) {
            state.set_force_overwrite(force_overwrite);
        }
        ImGui::TextUnformatted(LangMessage(LangMessage::ForceOverwriteWarning).to_string(config.lang).c_str());
        const app::SharedMetadata record = metadata.get_version_metadata(config);
        {
            // Without metadata for the selected instance the button is greyed out, so the press
            // below gets a non-null record.
            const DisabledRegion disabled(record == nullptr);
            if (ImGui::Button(LangMessage(LangMessage::SyncInstance).to_string(config.lang).c_str())) {
                state.press_window_sync_button(runtime, record, config, gui_context);
            }
        }
        ImGui::End();
        if (!open) state.close_sync_window();
    }

    // Asked after the button above was handled. The check also guards the dereference of
    // progress_bar() below.
    if (state.is_syncing()) {
        const std::string title = window_title(LangMessage::InstanceSyncProgress, config.lang, "sync_progress");
        place_floating_window(title);
        // A null open flag leaves out the close button, so the window stays until the
        // synchronisation ends.
        ImGui::Begin(title.c_str(), nullptr, kFloatingWindowFlags);
        render_progress_bar(*state.progress_bar(), config.lang);
        if (ImGui::Button(LangMessage(LangMessage::CancelDownload).to_string(config.lang).c_str())) state.cancel();
        ImGui::End();
    }
}

}  // namespace launcher::gui
