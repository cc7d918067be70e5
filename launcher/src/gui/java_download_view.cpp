/*
 * Draws a download's progress bar and cancel button into whichever ImGui window is current;
 * opening and closing that window is the caller's part.
 */
#include "gui/java_download_view.hpp"

#include <imgui.h>

#include "gui/progress_bar_view.hpp"
#include "lang/lang_message.hpp"

namespace launcher::gui {

void render_java_download_contents(app::JavaState& state, config::Lang lang) {
    render_progress_bar(state.progress_bar(), lang);
    if (ImGui::Button(lang::LangMessage(lang::LangMessage::CancelDownload).to_string(lang).c_str())) state.cancel_download();
}

}  // namespace launcher::gui
