/*
 * Builds the provider that matches a backend's kind by visiting its variant with one overload per
 * kind. Each provider is handed just the settings its constructor takes, and the caller owns the
 * result. std::visit needs an overload for each alternative, so a kind added to the variant
 * without one here does not compile.
 */
#include "auth/base.hpp"

#include "auth/elyby/elyby.hpp"
#include "auth/microsoft.hpp"
#include "auth/offline.hpp"
#include "auth/telegram.hpp"

namespace launcher::auth {

std::unique_ptr<AuthProvider> get_auth_provider(const shared::version::AuthBackend& backend, const AuthSettings& settings) {
    using shared::version::AuthBackend;
    struct Build {
        // A reference is enough, because the visitor is a temporary that is gone before
        // get_auth_provider returns.
        const AuthSettings& settings;
        std::unique_ptr<AuthProvider> operator()(const AuthBackend::Telegram& telegram) const {
            return std::make_unique<telegram::TGAuthProvider>(telegram.auth_base_url, settings.endpoints.telegram_link_base,
                                                              shared::http::Client::create(telegram::long_poll_client_options()),
                                                              settings.clock);
        }
        std::unique_ptr<AuthProvider> operator()(const AuthBackend::ElyBy& elyby) const {
            return std::make_unique<elyby::ElyByAuthProvider>(elyby.client_id, elyby.client_secret, settings.endpoints,
                                                              settings.redirect_limits);
        }
        std::unique_ptr<AuthProvider> operator()(const AuthBackend::Microsoft&) const {
            return std::make_unique<microsoft::MicrosoftAuthProvider>(settings.endpoints, settings.clock);
        }
        std::unique_ptr<AuthProvider> operator()(const AuthBackend::Offline&) const { return std::make_unique<OfflineAuthProvider>(); }
    };
    return std::visit(Build{settings}, backend.kind);
}

}  // namespace launcher::auth
