/*
 * Draws the row of instance controls and the windows its buttons open. The buttons only set flags
 * or call into the app state; the windows are rendered on every frame in between and draw
 * according to that state. The list of names is read once per frame and feeds both the delete
 * window and the selector. Deleting and selecting are passed to the app only after the widgets
 * that collected the choice have been closed.
 */
#include "gui/instance_row_view.hpp"

#include <algorithm>
#include <cfloat>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <imgui.h>

#include "app/instance_row.hpp"
#include "gui/fonts.hpp"
#include "gui/icons.hpp"
#include "gui/instance_settings_view.hpp"
#include "gui/new_instance_window.hpp"
#include "gui/widgets.hpp"

namespace launcher::gui {

namespace {

using lang::LangMessage;

std::string text_of(LangMessage message, config::Lang lang) { return message.to_string(lang); }

// The width of a drop-down box that shows `shown` whole.
float whole_value_width(std::string_view shown) {
    // The text, the frame padding on both sides and the arrow button add up to the width at which
    // nothing of the text is cut off.
    return ImGui::CalcTextSize(shown.data(), shown.data() + shown.size()).x + 2 * ImGui::GetStyle().FramePadding.x +
           ImGui::GetFrameHeight();  // the arrow is a square
}

void render_delete_window(app::LauncherApp& app, const std::vector<std::string>& offered) {
    app::DeleteInstanceWindow& window = app.delete_window;
    // `open` is also handed to Begin below, so the window's close button clears it and the next
    // frame stops here.
    if (!window.open) return;
    const config::Lang lang = app.config.lang;
    const std::string title = window_title(LangMessage::DeleteInstance, lang, "delete_instance");
    place_floating_window(title);
    bool delete_pressed = false;
    if (ImGui::Begin(title.c_str(), &window.open, kFloatingWindowFlags)) {
        ImGui::TextUnformatted(text_of(LangMessage::SelectInstanceToDelete, lang).c_str());
        const std::string shown = window.instance_name.empty() ? text_of(LangMessage::NotSelected, lang) : window.instance_name;
        // The player sees the whole name of what they are about to delete: the box widens for it,
        // and a name longer than the widest box is shown again below it, in lines.
        const float needed = whole_value_width(shown);
        // The box is at least its usual width and at most the window's content width. With a usual
        // width of 200 and a limit of 300, a name needing 250 gets 250, while one needing 350 gets
        // 300 and is repeated below.
        ImGui::SetNextItemWidth(std::min(std::max(ImGui::CalcItemWidth(), needed), floating_content_width()));
        if (begin_status_combo("##delete_instance", shown, std::nullopt)) {
            for (const std::string& name : offered) {
                // The name serves as the ID scope too, which keeps the entries' IDs apart from
                // others in the list.
                ImGui::PushID(name.c_str());
                if (ImGui::Selectable(name.c_str(), name == window.instance_name)) window.instance_name = name;
                ImGui::PopID();
            }
            ImGui::EndCombo();
        }
        if (!window.instance_name.empty() && needed > floating_content_width()) {
            // The wrap position is measured in window coordinates, so the cursor's offset is added
            // to the wanted width.
            ImGui::PushTextWrapPos(ImGui::GetCursorPosX() + floating_content_width());
            ImGui::TextUnformatted(window.instance_name.c_str());
            ImGui::PopTextWrapPos();
        }
        ImGui::Checkbox(text_of(LangMessage::ConfirmDelete, lang).c_str(), &window.confirmed);
        // Evaluated after the list and the checkbox, so it sees what they wrote in this frame. The
        // region lasts to the end of this block and so covers the button alone.
        DisabledRegion disabled(!app::delete_enabled(app));
        delete_pressed = ImGui::Button(text_of(LangMessage::Delete, lang).c_str());
    }
    // End is due even when Begin returned false for a collapsed window, so it stands outside the
    // block.
    ImGui::End();
    // Acts only once the window is finished, so the list and the name shown above do not change
    // while they are being drawn.
    if (delete_pressed) app::press_delete(app);
}

void render_selector(app::LauncherApp& app, const app::InstanceNames& names, bool dark_theme) {
    // A copy takes the click, so the configuration stays unchanged while the entries are compared
    // with it. With no selection the optional is empty and equals no name.
    std::optional<std::string> picked = app.config.selected_instance_name;
    const app::SelectorText shown = app::instance_selector_text(app.config, app.manifest_state, dark_theme);
    ImGui::SetNextItemWidth(-FLT_MIN);  // the rest of the row
    // A closed list ends the function here, so select_instance below is reached only in frames
    // where the list is open, whether or not an entry was clicked.
    if (!begin_status_combo("##instance", shown.text, shown.colour, shown.status)) return;
    if (names.local.empty() && names.operator_only.empty()) ImGui::TextUnformatted(text_of(LangMessage::NoInstances, app.config.lang).c_str());
    const auto entry = [&](const std::string& name) {
        ImGui::PushID(name.c_str());
        if (ImGui::Selectable(name.c_str(), picked == name)) picked = name;
        ImGui::PopID();
    };
    for (const std::string& name : names.local) entry(name);
    // Names found only in operator_only are set apart by an oblique face; the pop must come before
    // EndCombo so that the font stack is balanced within the popup.
    ImGui::PushFont(font(FontStyle::Oblique));
    for (const std::string& name : names.operator_only) entry(name);
    ImGui::PopFont();
    ImGui::EndCombo();
    app::select_instance(app, picked);
}

}  // namespace

void render_instance_row(app::LauncherApp& app, bool dark_theme) {
    const app::InstanceNames names = app::instance_names(app.instance_storage);
    app.new_instance_state.poll_metadata_tasks();

    if (app.config.selected_instance_name) {
        if (icon_button("\xF0\x9F\x93\x82")) app::open_instance_folder(app);  // 📂
        // Inside the condition, so that without a selection "-" simply starts the row.
        ImGui::SameLine();
    }
    // The accounts row below has its own "-" and "+": each button needs an identity of its own.
    if (ImGui::Button("-##delete_instance")) app.delete_window.open = true;
    ImGui::SameLine();
    if (ImGui::Button("+##new_instance")) app.new_instance_state.set_window_open(true);
    // These windows have their own Begin and End, after which the row's window is current again
    // and the SameLine below continues the row.
    render_new_instance_window(app.new_instance_state, app.config.lang, app::new_instance_taken_names(app), app.config);
    render_delete_window(app, app::deletable_instances(app, names));

    ImGui::SameLine();
    {
        // The braces end the disabled region before the settings window is drawn, which would
        // otherwise be greyed out with the button.
        DisabledRegion disabled(!app::instance_settings_enabled(app));
        if (ImGui::Button("\xE2\x9A\x99##instance_settings")) app::open_instance_settings(app);  // ⚙
    }
    render_instance_settings_window(app);

    ImGui::SameLine();
    // Comes last because the selector takes all the width left on the line.
    render_selector(app, names, dark_theme);
}

}  // namespace launcher::gui
