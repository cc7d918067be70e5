/*
 * Runs a sign-in as a state machine: a local step says what to do next, and each provider call
 * returns the step that replaces it. The tokens are kept beside the step, since an Authenticated
 * step carries only the user, and the two are joined into the account at the end. A failed
 * authenticate or refresh leaves at once through TRY; a failed validation is examined first, to
 * choose between a refresh and giving up.
 */
#include "auth/auth_flow.hpp"

#include "runtime/cancelled.hpp"

namespace launcher::auth {

namespace {

using shared::Error;
using shared::Result;

// Only the HTTP client's own status error says that the service rejected the token; a backend's
// error that carries one among its causes is a failure of its own.
bool is_rejected_token(const Error& error) {
    // Both ends of the range count: 400 and 499 lead to a refresh, while a 500 ends the sign-in
    // with its error.
    const shared::HttpErrorInfo* http = error.http();
    return http != nullptr && http->kind == shared::HttpErrorKind::Status && http->status && *http->status >= 400 &&
           *http->status <= 499;
}

}  // namespace

Result<AuthData> perform_auth(std::optional<AuthData> stored, AuthProvider& provider, AuthMessageProvider& messages,
                              const std::stop_token& token, PlayerPrompt prompt) {
    std::optional<AuthResultData> tokens;
    AuthStep step{AuthStep::NeedsAuthentication{}};
    if (stored) {
        tokens = AuthResultData{std::move(stored->access_token), std::move(stored->refresh_token)};
        step = AuthStep{AuthStep::HasToken{*tokens}};
    }

    for (std::uint32_t iteration = 0;; ++iteration) {
        // A good stored token takes two rounds (validate, return) and a rejected but renewable one
        // takes four (validate, refresh, validate, return). A provider whose new tokens keep being
        // rejected ends here.
        if (iteration >= kMaxAuthIterations) return AuthError::InfiniteAuthLoop;
        if (token.stop_requested()) return shared::runtime::RuntimeError::Cancelled;

        if (std::holds_alternative<AuthStep::NeedsAuthentication>(step.value)) {
            if (prompt == PlayerPrompt::Withheld) return AuthError::PlayerNeeded;
            step = TRY(provider.authenticate(messages, token));
        } else if (std::holds_alternative<AuthStep::NeedsRefresh>(step.value)) {
            if (!tokens || !tokens->refresh_token) {
                step = AuthStep{AuthStep::NeedsAuthentication{}};
            } else {
                step = TRY(provider.refresh(*tokens->refresh_token, token));
            }
        } else if (auto* has_token = std::get_if<AuthStep::HasToken>(&step.value)) {
            // Saved before `step` is overwritten below, which destroys the HasToken that
            // `has_token` points to.
            tokens = has_token->tokens;
            auto validated = provider.get_user_info(tokens->access_token, token);
            if (validated.ok()) {
                step = std::move(validated).value();
            } else if (is_rejected_token(validated.error())) {
                step = AuthStep{AuthStep::NeedsRefresh{}};
            } else {
                return std::move(validated).error();
            }
        } else {
            auto& authenticated = std::get<AuthStep::Authenticated>(step.value);
            if (!tokens) return Error("Authenticated without a token to keep");
            return AuthData{std::move(tokens->access_token), std::move(tokens->refresh_token), std::move(authenticated.user)};
        }
    }
}

}  // namespace launcher::auth
