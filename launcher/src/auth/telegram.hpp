#pragma once

#include <memory>
#include <string>

#include "auth/base.hpp"
#include "http/client.hpp"

namespace launcher::auth::telegram {

// The options of the provider's client: the backend holds a poll open until the player confirms or
// its own wait ends, so the client's low-speed limit stays well above such a wait (a poll that
// still passes it is tried again, as any poll that times out).
shared::http::ClientOptions long_poll_client_options();

// A Telegram bot login at the operator's login backend: a one-time login code, the player sent to
// the bot with it, then long polling until the player confirms in Telegram. The backend's base
// address is also the authentication server of the game's agent. Tokens cannot be renewed.
class TGAuthProvider final : public AuthProvider {
public:
    // Every request goes through `client` (created with default settings by the factory); a client
    // that could not be created fails every operation with that failure.
    TGAuthProvider(std::string auth_base_url, std::string link_base, shared::Result<shared::http::Client> client,
                   std::shared_ptr<const Clock> clock)
        : auth_base_url_(std::move(auth_base_url)),
          link_base_(std::move(link_base)),
          client_(std::move(client)),
          clock_(std::move(clock)) {}

    shared::Result<AuthStep> authenticate(AuthMessageProvider& messages, const std::stop_token& token) override;
    shared::Result<AuthStep> refresh(std::string refresh_token, const std::stop_token& token) override;
    shared::Result<AuthStep> get_user_info(const std::string& access_token, const std::stop_token& token) override;
    std::optional<std::string> get_auth_url() const override { return auth_base_url_; }
    std::string get_name() const override { return "Telegram"; }

    shared::Result<std::string> get_bot_name(const std::stop_token& token) const;

private:
    shared::Result<shared::http::Client> client() const;
    shared::Result<std::string> poll(const std::string& intermediate_token, const std::stop_token& token) const;

    std::string auth_base_url_;  // used exactly as configured: paths are appended to it
    std::string link_base_;
    shared::Result<shared::http::Client> client_;
    std::shared_ptr<const Clock> clock_;
};

}  // namespace launcher::auth::telegram
