#pragma once

#include <string>
#include <string_view>

#include "auth/base.hpp"

namespace launcher::auth {

// The name-based UUID of an offline player: RFC 4122 version 3 (MD5) of the name's bytes in the
// DNS name space, in the 36-character lower-case form. The same name always gives the same UUID.
shared::Result<std::string> offline_uuid(std::string_view name);

// An offline account: only a nickname, typed in the window. The nickname is both the access
// token and the player name; nothing is ever asked of a service.
class OfflineAuthProvider final : public AuthProvider {
public:
    shared::Result<AuthStep> authenticate(AuthMessageProvider& messages, const std::stop_token& token) override;
    shared::Result<AuthStep> refresh(std::string refresh_token, const std::stop_token& token) override;
    shared::Result<AuthStep> get_user_info(const std::string& access_token, const std::stop_token& token) override;
    std::optional<std::string> get_auth_url() const override { return std::nullopt; }
    std::string get_name() const override { return "Offline"; }
};

}  // namespace launcher::auth
