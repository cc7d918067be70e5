/*
 * Draws the new-instance form in a floating window. The shorter overload makes the toolkit's
 * widgets and hands them to the longer one, which opens the window and lets the state decide the
 * rows, calling back into those widgets. The widgets keep no values of their own: a row takes the
 * present value and returns a new one only in a frame in which the user changed it.
 */
#include "gui/new_instance_window.hpp"

#include <imgui.h>

#include "gui/widgets.hpp"
#include "lang/lang_message.hpp"

namespace launcher::gui {

namespace {

// A toolkit id of its own that shows no text.
std::string hidden_id(std::string_view id) { return "##" + std::string(id); }

// The label of a row, on the line of its control's text.
void row_label(std::string_view label) {
    ImGui::AlignTextToFramePadding();
    ImGui::TextUnformatted(label.data(), label.data() + label.size());
    ImGui::SameLine();
}

}  // namespace

std::optional<std::string> ToolkitWidgets::text_edit_row(std::string_view id, std::string_view label, const std::string& text) {
    row_label(label);
    // The field edits a copy, so storing the result is up to the caller. A field that was just
    // emptied returns an empty string, which is not the same as nullopt.
    std::string edited = text;
    if (!text_field(hidden_id(id).c_str(), edited)) return std::nullopt;
    return edited;
}

std::optional<std::size_t> ToolkitWidgets::combo_row(std::string_view id, std::string_view label, std::string_view shown,
                                                     std::span<const std::string> entries) {
    row_label(label);
    const std::string preview(shown);
    // EndCombo may only follow a BeginCombo that returned true, so a closed box leaves here.
    if (!ImGui::BeginCombo(hidden_id(id).c_str(), preview.c_str())) return std::nullopt;
    std::optional<std::size_t> picked;
    for (std::size_t i = 0; i < entries.size(); ++i) {
        ImGui::PushID(static_cast<int>(i));
        // Picking the entry that is already shown is reported too.
        if (ImGui::Selectable(entries[i].c_str())) picked = i;
        ImGui::PopID();
    }
    ImGui::EndCombo();
    return picked;
}

void ToolkitWidgets::label(std::string_view text) { ImGui::TextUnformatted(text.data(), text.data() + text.size()); }

bool ToolkitWidgets::button(std::string_view text) { return ImGui::Button(std::string(text).c_str()); }

void ToolkitWidgets::same_line() { ImGui::SameLine(); }

void render_new_instance_window(app::NewInstanceState& state, config::Lang lang, const app::TakenNames& taken,
                                const config::Config& config) {
    ToolkitWidgets widgets;
    render_new_instance_window(state, widgets, lang, taken, config);
}

void render_new_instance_window(app::NewInstanceState& state, app::NewInstanceWidgets& widgets, config::Lang lang,
                                const app::TakenNames& taken, const config::Config& config) {
    if (!state.window_open()) return;
    bool open = true;
    // The window grows and shrinks with the rows the form shows.
    const std::string title = window_title(lang::LangMessage::NewInstance, lang, "new_instance");
    // Must come before Begin, since it sets the limits and position of the next window, and needs
    // the same title to find it.
    place_floating_window(title);
    if (ImGui::Begin(title.c_str(), &open, kFloatingWindowFlags)) state.render_window(widgets, lang, taken, config);
    // The toolkit wants End after every Begin, even one that returned false.
    ImGui::End();
    if (!open) state.set_window_open(false);
}

}  // namespace launcher::gui
