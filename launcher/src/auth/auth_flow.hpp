#pragma once

#include <cstdint>
#include <optional>
#include <stop_token>
#include <string_view>

#include "auth/auth_message_provider.hpp"
#include "auth/base.hpp"
#include "auth/user_info.hpp"
#include "error/result.hpp"

namespace launcher::auth {

enum class AuthError { InfiniteAuthLoop, PlayerNeeded };

constexpr std::string_view error_message(AuthError error) {
    switch (error) {
        case AuthError::InfiniteAuthLoop: return "Auth loop exceeded max iterations";
        case AuthError::PlayerNeeded: return "Signing in again needs the player";
    }
    return "";
}

// Whether a sign-in may turn to the player (a browser, a device code, a nickname) when the stored
// tokens can be neither used nor renewed without them. A withheld one fails with PlayerNeeded there.
enum class PlayerPrompt : std::uint8_t { Allowed, Withheld };

// The most steps one sign-in takes before it gives up.
inline constexpr std::uint32_t kMaxAuthIterations = 10;

// Drives `provider` from what there is (a stored account, or nothing) to a confirmed account:
// validate the token, refresh it when the service rejects it with a 4xx status, sign in
// interactively when there is nothing to refresh. The stored player is read afresh. A failed
// operation ends the sign-in with its error (a failed refresh too: there is no fallback).
shared::Result<AuthData> perform_auth(std::optional<AuthData> stored, AuthProvider& provider, AuthMessageProvider& messages,
                                      const std::stop_token& token, PlayerPrompt prompt = PlayerPrompt::Allowed);

}  // namespace launcher::auth
