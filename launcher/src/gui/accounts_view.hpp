#pragma once

#include <optional>

#include "app/auth_state.hpp"
#include "config/runtime_config.hpp"
#include "runtime/runtime.hpp"

namespace launcher::gui {

// The accounts section, once per frame after AuthState::update, inside the row the main window
// provides: the frame's start (AuthState::begin_section), then the row ("-", "+" and the account
// list, or the prescribed backend's sign-in button), then the add-account, authorization and
// offline nickname windows. `prescribed` is the backend the selected instance's extra metadata
// names (read once per frame from the metadata state); `dark_theme` picks the label colours.
void render_accounts_section(app::AuthState& state, config::Config& config, shared::runtime::Runtime& runtime,
                             const std::optional<app::AuthBackend>& prescribed, bool dark_theme);

}  // namespace launcher::gui
