#pragma once

#include <filesystem>
#include <map>
#include <optional>
#include <string>

#include "config/lang.hpp"
#include "error/result.hpp"
#include "json/codec.hpp"

namespace launcher::config {

// The account chosen for one instance: a backend id and a user name within that backend.
struct AuthProfile {
    std::string auth_backend_id;
    std::string username;

    static constexpr std::string_view json_name = "AuthProfile";
    static constexpr auto json_fields() {
        using namespace shared::json;
        return std::tuple{required("auth_backend_id", &AuthProfile::auth_backend_id), required("username", &AuthProfile::username)};
    }
    bool operator==(const AuthProfile&) const = default;
};

// The user's settings that outlive a run, stored as "config.json" in the data directory. Only the
// main window's thread changes it, and every change is saved at once; tasks get copies.
struct Config {
    std::map<std::string, std::string> java_paths;       // instance name -> java executable
    std::optional<std::string> assets_dir;               // overrides the assets directory
    std::optional<std::string> data_dir;                 // overrides the launcher directory (not "config.json" or the log)
    std::map<std::string, std::string> xmx;              // instance name -> memory setting ("4096M")
    std::map<std::string, bool> use_native_glfw;         // kept with the rest; nothing acts on it
    std::optional<std::string> selected_instance_name;
    Lang lang = Lang::English;
    bool hide_launcher_after_launch = true;
    std::map<std::string, AuthProfile> auth_profiles;    // instance name -> chosen account

    static constexpr std::string_view json_name = "Config";
    static constexpr auto json_fields() {
        using namespace shared::json;
        return std::tuple{
            required("java_paths", &Config::java_paths),
            optional("assets_dir", &Config::assets_dir),
            optional("data_dir", &Config::data_dir),
            required("xmx", &Config::xmx),
            required("use_native_glfw", &Config::use_native_glfw),
            optional("selected_instance_name", &Config::selected_instance_name),
            required("lang", &Config::lang),
            required("hide_launcher_after_launch", &Config::hide_launcher_after_launch),
            required("auth_profiles", &Config::auth_profiles),
        };
    }
    bool operator==(const Config&) const = default;

    // Reads "config.json" from the data directory. A missing file gives the defaults. A file whose
    // content is unusable (not JSON, wrong types, not UTF-8) is moved aside to a sibling named
    // "config.json.damaged-<time>" with a warning, and the defaults are used. Only a file that
    // cannot be read at all is an error ("Failed to read config file"), which stops start-up.
    // Relative paths (a Java executable with a directory part, the two directory overrides) are
    // made absolute against the working directory, or against `relative_to` when given (the copy
    // a self-update started: where the launcher the player started worked), so that every later
    // use agrees on them.
    static shared::Result<Config> load(const std::optional<std::filesystem::path>& relative_to = std::nullopt);
    // Reads `path` as load() does.
    static shared::Result<Config> load_from(const std::filesystem::path& path,
                                            const std::optional<std::filesystem::path>& relative_to = std::nullopt);

    // Writes the whole record, indented by two blanks, atomically ("Failed to write config file").
    shared::Status save() const;
    shared::Status save_to(const std::filesystem::path& path) const;
    // save() for the window's settings: a failure is logged ("Failed to save the configuration:")
    // and the record in memory stays the truth, written by the next save that succeeds.
    void save_or_log() const;

    // The launcher directory (the override, else the data directory) and the assets directory
    // (the override, else the launcher directory's "assets"), created when missing.
    shared::Result<std::filesystem::path> get_launcher_dir() const;
    shared::Result<std::filesystem::path> get_assets_dir() const;

    // The account chosen for the selected instance, if any.
    const AuthProfile* get_selected_auth_profile() const;
    // Record the account for the selected instance and save; without a selected instance only a
    // warning is logged and nothing changes.
    shared::Status set_selected_auth_profile(AuthProfile profile);
    shared::Status clear_selected_auth_profile();
    // Record the account for the instance named `instance` (selected or not) and save.
    shared::Status set_auth_profile(const std::string& instance, AuthProfile profile);
};

// The data directory joined with "config.json".
shared::Result<std::filesystem::path> config_path();

}  // namespace launcher::config
