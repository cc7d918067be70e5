/*
 * Gathers the build's addresses and texts into one AuthEndpoints record, which AuthSettings takes
 * as its default when a caller supplies no endpoints.
 */
#include "auth/settings.hpp"

#include "build_settings.hpp"

namespace launcher::auth {

AuthEndpoints AuthEndpoints::from_build_settings() {
    // Designated initializers must keep the order in which AuthEndpoints declares its fields. A
    // new field needs a line here too: one left out would still compile and be an empty string.
    // Each value is converted to a std::string, so the record owns its text.
    return AuthEndpoints{
        .display_name = std::string(build_settings::display_name),
        .msa_auth_url = std::string(build_settings::msa_auth_url()),
        .msa_client_id = std::string(build_settings::msa_client_id()),
        .xbox_scope = std::string(build_settings::xbox_scope()),
        .xbox_user_auth_url = std::string(build_settings::xbox_user_auth_url()),
        .xbox_xsts_url = std::string(build_settings::xbox_xsts_url()),
        .xbox_site_name = std::string(build_settings::xbox_site_name()),
        .xbox_relying_party = std::string(build_settings::xbox_relying_party()),
        .minecraft_services_url = std::string(build_settings::minecraft_services_url()),
        .minecraft_relying_party = std::string(build_settings::minecraft_relying_party()),
        .elyby_url = std::string(build_settings::elyby_url()),
        .elyby_site_root = std::string(build_settings::elyby_site_root()),
        .elyby_display_name = std::string(build_settings::elyby_display_name()),
        .telegram_link_base = std::string(build_settings::telegram_link_base()),
    };
}

}  // namespace launcher::auth
