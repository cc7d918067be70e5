#include "auth/sign_in_task.hpp"

#include "auth/auth_flow.hpp"
#include "logs/logs.hpp"
#include "runtime/cancelled.hpp"
#include "utils/connect_error.hpp"

namespace launcher::auth {

namespace {

constexpr shared::logs::Target kLog{"launcher::app::auth_state"};

}  // namespace

AuthStatus classify_auth_failure(const shared::Error& error) {
    if (shared::utils::is_connect_error(error)) return AuthStatus::Offline;
    // Only the HTTP client's own failure counts: a backend's limits are errors of their own.
    if (const shared::HttpErrorInfo* http = error.http()) {
        if (http->timeout || (http->kind == shared::HttpErrorKind::Status && http->status == 524)) return AuthStatus::Timeout;
    }
    kLog.error("Auth error:\n{}", error.full_description());
    return AuthStatus::Error;
}

tasks::BackgroundTask<AuthResult> authenticate(shared::runtime::Runtime& runtime, std::optional<StoredAccount> stored,
                                             shared::version::AuthBackend backend, std::optional<std::string> instance,
                                             std::shared_ptr<AuthMessageProvider> messages, tasks::GuiContext gui_context,
                                             const AuthSettings& settings, PlayerPrompt prompt) {
    // The result names the account by the key it was chosen with, so the window matches it to
    // that account whatever user name the record holds.
    std::optional<config::AuthProfile> validated;
    std::optional<AuthData> tokens;
    if (stored) {
        validated = std::move(stored->key);
        tokens = std::move(stored->data);
    }
    // Built before the task starts; the task owns it.
    std::shared_ptr<AuthProvider> provider = get_auth_provider(backend, settings);

    auto work = [tokens = std::move(tokens), backend, instance = std::move(instance), validated = std::move(validated),
                 provider = std::move(provider), messages = std::move(messages), prompt](shared::runtime::TaskContext context) mutable {
        AuthResult result{.auth_data = std::nullopt, .backend = backend, .status = AuthStatus::Error, .instance = instance,
                          .validated = validated};
        auto signed_in = perform_auth(std::move(tokens), *provider, *messages, context.stop_token(), prompt);
        if (signed_in) {
            result.auth_data = std::move(signed_in).value();
            result.status = AuthStatus::Authorized;
        } else if (!context.stop_requested()) {  // a cancelled sign-in's result is never read
            result.status = classify_auth_failure(signed_in.error());
        }
        return result;
    };
    return tasks::BackgroundTask<AuthResult>::with_callback(std::move(work), runtime,
                                                          [gui_context = std::move(gui_context)] { gui_context.request_repaint(); });
}

}  // namespace launcher::auth
