#pragma once

#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "auth/user_info.hpp"
#include "config/runtime_config.hpp"

namespace launcher::auth {

// The player's accounts by backend id (AuthBackend::get_id) and user name. `stored_accounts`
// outlives the run in "auth_data.json" in the launcher directory; `confirmed_accounts` holds the
// accounts whose sign-in succeeded during this run. Used on the window's thread only.
struct AuthStorage {
    using Accounts = std::map<std::string, std::map<std::string, AuthData>>;

    Accounts stored_accounts;
    Accounts confirmed_accounts;

    struct Found {
        AuthData auth_data;
        bool confirmed;  // found among the accounts confirmed in this run
    };

    // The stored accounts of "auth_data.json" in the launcher directory. A missing file means no
    // accounts. A file that cannot be read or used is moved aside ("auth_data.json.damaged-<time>")
    // with a warning, so that the next save does not destroy what it held.
    static AuthStorage load(const config::Config& config);
    static AuthStorage load_from(const std::filesystem::path& file);

    // The confirmed copy first, then the stored one.
    std::optional<Found> get_by_id(std::string_view backend_id, std::string_view username) const;
    // The user names known for one backend, each once.
    std::vector<std::string> get_id_nicknames(std::string_view backend_id) const;
    // Every (backend id, user name) pair in either map, each once.
    std::vector<std::pair<std::string, std::string>> get_all_entries() const;

    // Replaces "auth_data.json" with `stored_accounts`, atomically and readable by its owner only.
    // A failure is logged ("Failed to save accounts:") and leaves both maps as they are.
    void save(const config::Config& config) const;
    void save_to(const std::filesystem::path& file) const;
};

// "auth_data.json" in the launcher directory.
inline constexpr std::string_view kAuthDataFileName = "auth_data.json";

}  // namespace launcher::auth
