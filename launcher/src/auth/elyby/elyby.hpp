#pragma once

#include <string>

#include "auth/base.hpp"

namespace launcher::auth::elyby {

// An elyby account: a browser sign-in (OAuth 2.0 authorization code) whose redirect comes back to
// a listener on the loopback interface; the token is checked at the account-information endpoint.
// Tokens cannot be renewed: a rejected one leads to a new browser sign-in.
class ElyByAuthProvider final : public AuthProvider {
public:
    ElyByAuthProvider(std::string client_id, std::string client_secret, AuthEndpoints endpoints, RedirectLimits limits)
        : client_id_(std::move(client_id)),
          client_secret_(std::move(client_secret)),
          endpoints_(std::move(endpoints)),
          limits_(limits) {}

    shared::Result<AuthStep> authenticate(AuthMessageProvider& messages, const std::stop_token& token) override;
    shared::Result<AuthStep> refresh(std::string refresh_token, const std::stop_token& token) override;
    shared::Result<AuthStep> get_user_info(const std::string& access_token, const std::stop_token& token) override;
    std::optional<std::string> get_auth_url() const override { return endpoints_.elyby_site_root; }
    std::string get_name() const override { return endpoints_.elyby_display_name; }

private:
    std::string client_id_;
    std::string client_secret_;
    AuthEndpoints endpoints_;
    RedirectLimits limits_;
};

}  // namespace launcher::auth::elyby
