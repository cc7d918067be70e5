#pragma once

#include <chrono>
#include <memory>
#include <string>

#include "auth/clock.hpp"

namespace launcher::auth {

// Every outside address and fixed text the account backends use. The defaults come from the
// build settings; tests point the addresses at loopback servers.
struct AuthEndpoints {
    std::string display_name;             // the launcher's, shown on the elyby success page
    std::string msa_auth_url;             // Microsoft account service: device code and tokens
    std::string msa_client_id;
    std::string xbox_scope;               // "service::<user authentication host>::MBI_SSL"
    std::string xbox_user_auth_url;
    std::string xbox_xsts_url;
    std::string xbox_site_name;           // the user authentication host
    std::string xbox_relying_party;       // "http://" and the Xbox Live authentication domain
    std::string minecraft_services_url;   // login and profile
    std::string minecraft_relying_party;  // "rp://" and the Minecraft services host and "/"
    std::string elyby_url;                // no trailing "/"
    std::string elyby_site_root;          // with a trailing "/"
    std::string elyby_display_name;
    std::string telegram_link_base;       // followed by a bot's user name

    static AuthEndpoints from_build_settings();
};

// How long the browser sign-in waits: for the browser's redirect (again after each rejected
// code), and for each connection's request once it has connected.
struct RedirectLimits {
    std::chrono::milliseconds redirect{std::chrono::seconds(120)};
    std::chrono::milliseconds request{std::chrono::seconds(10)};
};

// What the backends get from outside.
struct AuthSettings {
    AuthEndpoints endpoints = AuthEndpoints::from_build_settings();
    std::shared_ptr<const Clock> clock = system_clock();
    RedirectLimits redirect_limits;
};

}  // namespace launcher::auth
