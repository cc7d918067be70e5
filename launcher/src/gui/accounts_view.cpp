/*
 * Draws the accounts row anew each frame and passes clicks on to AuthState, which decides what
 * they do. render_accounts_section fetches one AccountsRow first, and its form selects either the
 * sign-in button or the two buttons with the account list. The windows follow outside that choice,
 * so they are drawn whichever form the row has.
 */
#include "gui/accounts_view.hpp"

#include <cfloat>
#include <string>

#include <imgui.h>

#include "gui/sign_in_windows_view.hpp"
#include "gui/widgets.hpp"

namespace launcher::gui {

namespace {

using app::AccountsRow;

void render_buttons(app::AuthState& state, config::Config& config, shared::runtime::Runtime& runtime,
                    const std::optional<app::AuthBackend>& prescribed) {
    {
        // The inner block limits the region to the "-" button; without it "+" would be disabled as
        // well.
        DisabledRegion disabled(!state.can_remove_account(config));
        if (ImGui::Button("-##accounts")) state.remove_account(config);
    }
    ImGui::SameLine();
    if (ImGui::Button("+##accounts")) state.add_account(config, runtime, prescribed);
}

// An entry of the list; picking the chosen account again may sign it in anew.
void render_entry(app::AuthState& state, config::Config& config, shared::runtime::Runtime& runtime, const std::string& label,
                  bool selected, config::AuthProfile account) {
    // Selectable returns true only in the frame of the click, so in other frames drawing the entry
    // is all that happens.
    if (!ImGui::Selectable(label.c_str(), selected)) return;
    if (selected) {
        state.choose_chosen_account_again(config, runtime);
    } else {
        state.choose_account(config, std::move(account));
    }
}

void render_entries(app::AuthState& state, config::Config& config, shared::runtime::Runtime& runtime, const AccountsRow& row) {
    if (row.form == AccountsRow::Form::AllAccounts) {
        int index = 0;
        for (const auto& [backend_id, username] : state.all_accounts()) {
            // Both parts are compared because two backends may hold accounts with the same user
            // name.
            const bool selected = row.chosen && row.chosen->auth_backend_id == backend_id && row.chosen->username == username;
            // ImGui derives an item's id from its label. The index keeps entries with equal labels
            // apart.
            ImGui::PushID(index++);
            render_entry(state, config, runtime, state.account_entry_label(backend_id, username), selected,
                         {.auth_backend_id = backend_id, .username = username});
            ImGui::PopID();
        }
        return;
    }
    // Reached for the forms other than AllAccounts, which must therefore come with a prescribed
    // backend: it is dereferenced without a check.
    const std::string backend_id = row.prescribed->get_id();
    int index = 0;
    for (const std::string& username : state.backend_accounts(*row.prescribed)) {
        const bool selected = row.chosen && row.chosen->username == username;
        ImGui::PushID(index++);
        render_entry(state, config, runtime, username, selected, {.auth_backend_id = backend_id, .username = username});
        ImGui::PopID();
    }
}

void render_account_list(app::AuthState& state, config::Config& config, shared::runtime::Runtime& runtime, const AccountsRow& row,
                         bool dark_theme) {
    const app::ColouredText value = state.account_list_value(config, dark_theme);
    ImGui::SetNextItemWidth(-FLT_MIN);  // the rest of the row
    // EndCombo may be called only when the combo is open, hence the early return.
    if (!begin_status_combo("##accounts", value.text, value.colour)) return;
    // Without a selected instance there is nothing to choose for.
    if (row.instance_selected) render_entries(state, config, runtime, row);
    ImGui::EndCombo();
}

}  // namespace

void render_accounts_section(app::AuthState& state, config::Config& config, shared::runtime::Runtime& runtime,
                             const std::optional<app::AuthBackend>& prescribed, bool dark_theme) {
    // Must come before any drawing: the row it returns steers the rest of the frame, even if a
    // click below changes the state meanwhile.
    const AccountsRow row = state.begin_section(config, runtime, prescribed);
    if (row.form == AccountsRow::Form::SignInButton) {
        render_sign_in_button(state, config, runtime, *row.prescribed);
    } else {
        render_buttons(state, config, runtime, row.prescribed);
        ImGui::SameLine();
        render_account_list(state, config, runtime, row, dark_theme);
    }
    render_add_account_window(state, config, runtime);
    if (const auto prompt = state.sign_in_prompt()) render_authorization_window(*prompt, state, config, runtime);
    if (state.nickname_requested()) render_nickname_window(state, config, runtime);
}

}  // namespace launcher::gui
