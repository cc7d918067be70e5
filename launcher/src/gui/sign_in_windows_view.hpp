#pragma once

// The floating windows of the accounts section and the prescribed backend's sign-in button.

#include "app/auth_state.hpp"
#include "config/runtime_config.hpp"
#include "lang/lang_message.hpp"
#include "runtime/runtime.hpp"

namespace launcher::gui {

// The prescribed backend's sign-in button: the row's whole width, 50 points high, its label 20
// points; disabled while a sign-in task exists.
void render_sign_in_button(app::AuthState& state, const config::Config& config, shared::runtime::Runtime& runtime,
                           const app::AuthBackend& backend);

// "Add account", shown while the state says so; its close control closes it.
void render_add_account_window(app::AuthState& state, const config::Config& config, shared::runtime::Runtime& runtime);

// "Authorization" with the sign-in's prompt: its text, the link, the link's QR code and "Cancel".
// No close control.
void render_authorization_window(const lang::LangMessage& prompt, app::AuthState& state, config::Config& config,
                                 shared::runtime::Runtime& runtime);

// "Authorization" asking for an offline nickname; closing it abandons the sign-in.
void render_nickname_window(app::AuthState& state, config::Config& config, shared::runtime::Runtime& runtime);

// The name the QR code of the authorization window is registered under.
inline constexpr std::string_view kAuthQrImageName = "bytes://auth_qr.png";

}  // namespace launcher::gui
