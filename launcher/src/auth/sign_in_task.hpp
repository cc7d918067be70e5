#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "tasks/background_task.hpp"
#include "auth/auth_flow.hpp"
#include "auth/auth_message_provider.hpp"
#include "auth/base.hpp"
#include "config/runtime_config.hpp"
#include "tasks/gui_context.hpp"
#include "runtime/runtime.hpp"

namespace launcher::auth {

// The state of the chosen account, as the accounts section shows it.
enum class AuthStatus : std::uint8_t {
    Authorizing,  // set by the accounts state while a sign-in runs, never by the task
    Authorized,
    Error,    // any other failure; it has been logged
    Offline,  // the backend's service was unreachable
    Timeout,  // a request of the HTTP client timed out, or the service answered 524
};

// A stored account to validate, with the key it is stored and chosen under: the backend's id and
// the user name of the record's key, which an edited or foreign file may not share with the
// record's own user_info.username.
struct StoredAccount {
    config::AuthProfile key;
    AuthData data;
};

// What a sign-in hands to the window.
struct AuthResult {
    std::optional<AuthData> auth_data;  // present exactly when `status` is Authorized
    shared::version::AuthBackend backend;
    AuthStatus status = AuthStatus::Error;
    // The instance selected when the sign-in started: the result is applied to it, whatever is
    // selected when it arrives.
    std::optional<std::string> instance;
    // The key of the stored account the sign-in validated, as it was chosen; none for an
    // interactive sign-in.
    std::optional<config::AuthProfile> validated;
};

// The status of a failed sign-in: Offline when the service was unreachable, Timeout when the HTTP
// client itself timed out or the service answered 524, otherwise Error, logged as "Auth error:"
// with the whole chain of causes (target "launcher::app::auth_state").
AuthStatus classify_auth_failure(const shared::Error& error);

// Starts a sign-in on `runtime`: validates `stored` (or signs in interactively without one)
// through the provider of `backend`, talking to the window only through `messages`. The result
// names `instance` and the key of `stored`; finishing asks the window for a repaint. Dropping the
// task cancels the sign-in.
// With `prompt` withheld, a sign-in that would have to ask the player ends with Error instead.
tasks::BackgroundTask<AuthResult> authenticate(shared::runtime::Runtime& runtime, std::optional<StoredAccount> stored,
                                             shared::version::AuthBackend backend, std::optional<std::string> instance,
                                             std::shared_ptr<AuthMessageProvider> messages, tasks::GuiContext gui_context,
                                             const AuthSettings& settings = {}, PlayerPrompt prompt = PlayerPrompt::Allowed);

}  // namespace launcher::auth
