#pragma once

#include <chrono>
#include <memory>
#include <string_view>

#include "auth/base.hpp"
#include "auth/microsoft_oauth.hpp"

namespace launcher::auth::microsoft {

enum class AuthError { AuthTimeout };

constexpr std::string_view error_message(AuthError error) {
    switch (error) {
        case AuthError::AuthTimeout: return "Timeout during authentication";
    }
    return "";
}

// How long the device-code sign-in polls for the player's confirmation, whatever the service's
// own expiry says.
inline constexpr std::chrono::seconds kPollingLimit{300};

// The Microsoft account: a device-code sign-in at the Microsoft account service, then the Xbox
// Live and Minecraft services exchange; the access token kept is the Minecraft services token,
// the refresh token the Microsoft one. Keeps no state between operations.
class MicrosoftAuthProvider final : public AuthProvider {
public:
    MicrosoftAuthProvider(AuthEndpoints endpoints, std::shared_ptr<const Clock> clock)
        : endpoints_(std::move(endpoints)), clock_(std::move(clock)) {}

    shared::Result<AuthStep> authenticate(AuthMessageProvider& messages, const std::stop_token& token) override;
    shared::Result<AuthStep> refresh(std::string refresh_token, const std::stop_token& token) override;
    shared::Result<AuthStep> get_user_info(const std::string& access_token, const std::stop_token& token) override;
    std::optional<std::string> get_auth_url() const override { return std::nullopt; }
    std::string get_name() const override { return "Microsoft"; }

    // The device-code part of the sign-in: the prompt shows the link and the code until the
    // Microsoft token arrives (and stays when the sign-in fails).
    shared::Result<TokenReply> get_ms_token(AuthMessageProvider& messages, const std::stop_token& token) const;

private:
    shared::Result<std::string> exchange(const std::string& microsoft_access_token, const std::stop_token& token) const;

    AuthEndpoints endpoints_;
    std::shared_ptr<const Clock> clock_;
};

}  // namespace launcher::auth::microsoft
