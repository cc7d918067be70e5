#pragma once

#include <memory>
#include <optional>
#include <stop_token>
#include <string>
#include <variant>

#include "auth/settings.hpp"
#include "auth/user_info.hpp"
#include "error/result.hpp"
#include "version/extra_version_metadata.hpp"

namespace launcher::auth {

class AuthMessageProvider;

// The tokens a backend hands out; never stored by itself.
struct AuthResultData {
    std::string access_token;
    std::optional<std::string> refresh_token;  // only where the backend can renew a token
    bool operator==(const AuthResultData&) const = default;
};

// What a backend operation tells the sign-in loop to do next.
struct AuthStep {
    // No usable token: an interactive sign-in is needed.
    struct NeedsAuthentication {
        bool operator==(const NeedsAuthentication&) const = default;
    };
    // The access token was rejected with a 4xx status: renew it with the refresh token.
    struct NeedsRefresh {
        bool operator==(const NeedsRefresh&) const = default;
    };
    // Tokens that still have to be validated.
    struct HasToken {
        AuthResultData tokens;
        bool operator==(const HasToken&) const = default;
    };
    // The token just validated is good and belongs to this player.
    struct Authenticated {
        UserInfo user;
        bool operator==(const Authenticated&) const = default;
    };

    std::variant<NeedsAuthentication, NeedsRefresh, HasToken, Authenticated> value;
    bool operator==(const AuthStep&) const = default;
};

// One account backend. The first three operations block their thread and stop with
// RuntimeError::Cancelled when the token stops. `authenticate` and `refresh` yield NeedsAuthentication
// or HasToken; only `get_user_info` yields Authenticated, and a token the service rejects must make it
// fail with the HTTP client's own status error (4xx), so that the sign-in loop tries a refresh.
class AuthProvider {
public:
    virtual ~AuthProvider() = default;

    // The interactive sign-in: may post a prompt on `messages` or wait for a nickname through it.
    virtual shared::Result<AuthStep> authenticate(AuthMessageProvider& messages, const std::stop_token& token) = 0;
    virtual shared::Result<AuthStep> refresh(std::string refresh_token, const std::stop_token& token) = 0;
    virtual shared::Result<AuthStep> get_user_info(const std::string& access_token, const std::stop_token& token) = 0;
    // The authentication server the game's authentication agent must use; none needs no agent.
    virtual std::optional<std::string> get_auth_url() const = 0;
    // The backend's display name.
    virtual std::string get_name() const = 0;
};

// A new provider for `backend`.
std::unique_ptr<AuthProvider> get_auth_provider(const shared::version::AuthBackend& backend, const AuthSettings& settings = {});

}  // namespace launcher::auth
