/*
 * Reads the settings record from disk, normalises it, and writes it back whole. load finds the
 * path and leaves the work to load_from, which replaces unusable content with defaults and
 * resolves relative paths before returning the record; save relies on save_to in the same way. The
 * account setters change the map in memory first and then save, so a failed write returns an error
 * while the new value stays in memory.
 */
#include "config/runtime_config.hpp"

#include <fmt/format.h>

#include "files/file_io.hpp"
#include "json/json.hpp"
#include "logs/logs.hpp"
#include "utils/damaged_file.hpp"
#include "utils/data_dirs.hpp"

namespace launcher::config {

namespace fs = std::filesystem;
using shared::Error;
using shared::Result;
using shared::Status;

namespace {

constexpr shared::logs::Target kLog{"launcher::config::runtime_config"};

// Keeps an unusable "config.json" for the user instead of letting the next save replace it.
void move_aside(const fs::path& path, const std::string& reason) {
    // A failed move is only logged. The caller goes on with the defaults in both cases, so a
    // damaged file does not stop the start.
    const auto moved = utils::move_damaged_file_aside(path);
    if (!moved) {
        kLog.error("Config file {} is unusable ({}) and could not be moved aside ({}); it will be replaced on the next save",
                   path.string(), reason, moved.error().full_description());
        return;
    }
    kLog.warn("Config file {} is unusable ({}); moved it to {} and using the default configuration", path.string(), reason,
              moved->string());
}

// A relative path is taken against the working directory at start (or the path given for it), once:
// the game runs in its instance directory, where the same text would name something else.
void make_absolute(std::string& text, const std::optional<fs::path>& relative_to) {
    // With `relative_to` "/games/a", "jre/bin/java" becomes "/games/a/jre/bin/java". Empty and
    // absolute texts are left alone, and so is a text that fs::absolute fails on.
    const fs::path path(text);
    if (text.empty() || path.is_absolute()) return;
    if (relative_to) {
        text = (*relative_to / path).string();
        return;
    }
    std::error_code ec;
    const fs::path absolute = fs::absolute(path, ec);
    if (!ec) text = absolute.string();
}

void make_paths_absolute(Config& config, const std::optional<fs::path>& relative_to) {
    for (auto& [instance, java] : config.java_paths) {
        // A bare program name ("java") is looked up along PATH; it names no place.
        if (fs::path(java).has_parent_path()) make_absolute(java, relative_to);
    }
    // The overrides get no exception for bare names: "data" here means a directory, not a program
    // to search for.
    if (config.data_dir) make_absolute(*config.data_dir, relative_to);
    if (config.assets_dir) make_absolute(*config.assets_dir, relative_to);
}

Result<fs::path> existing_dir(const fs::path& path, std::string_view failure) {
    // An error from the existence check is not reported by itself: exists then returns false, and
    // create_directories overwrites `ec` with its own outcome. Missing parent directories are
    // created too.
    std::error_code ec;
    if (fs::exists(path, ec)) return path;
    fs::create_directories(path, ec);
    if (ec) return Error::system(std::string(failure), ec);
    return path;
}

}  // namespace

Result<fs::path> config_path() {
    const fs::path data = TRY(utils::get_data_dir());
    return data / "config.json";
}

Result<Config> Config::load(const std::optional<fs::path>& relative_to) { return load_from(TRY(config_path()), relative_to); }

Result<Config> Config::load_from(const fs::path& path, const std::optional<fs::path>& relative_to) {
    std::error_code ec;
    const fs::file_status status = fs::status(path, ec);
    if (ec || status.type() == fs::file_type::not_found) return Config{};

    auto content = utils::read_stored_text(path);
    if (!content.ok()) {
        // A FIFO, a device, a runaway file or bytes that are not text: no configuration, and set
        // aside like one that does not parse. What cannot be read at all stops the start.
        if (utils::is_unusable_content(content.error())) {
            move_aside(path, content.error().message());
            return Config{};
        }
        return Error("Failed to read config file").caused_by(std::move(content).error());
    }
    auto config = shared::json::read<Config>(*content);
    if (!config.ok()) {
        move_aside(path, config.error().message());
        return Config{};
    }
    // This changes the record in memory only; the absolute paths reach the file with the next
    // save.
    make_paths_absolute(*config, relative_to);
    return std::move(config).value();
}

Status Config::save() const { return save_to(TRY(config_path())); }

void Config::save_or_log() const {
    if (auto saved = save(); !saved) kLog.error("Failed to save the configuration:\n{}", saved.error().full_description());
}

Status Config::save_to(const fs::path& path) const {
    if (auto written = shared::files::write_file_atomically(path, shared::json::write_pretty(*this)); !written) {
        return Error("Failed to write config file").caused_by(std::move(written).error());
    }
    return {};
}

Result<fs::path> Config::get_launcher_dir() const {
    if (data_dir) return existing_dir(fs::path(*data_dir), "Failed to create launcher directory");
    const fs::path path = TRY(utils::data_dir_path());
    return existing_dir(path, "Failed to create launcher directory");
}

Result<fs::path> Config::get_assets_dir() const {
    // The override returns before the launcher directory is looked up, so that directory is
    // neither needed nor created here when `assets_dir` is set.
    if (assets_dir) return existing_dir(fs::path(*assets_dir), "Failed to create assets directory");
    const fs::path launcher_dir = TRY(get_launcher_dir());
    return existing_dir(launcher_dir / "assets", "Failed to create assets directory");
}

// Null means either that no instance is selected or that the selected one has no account. The
// pointer leads into `auth_profiles`: it dangles once that entry is erased, and set_auth_profile
// for the same instance changes the profile behind it.
const AuthProfile* Config::get_selected_auth_profile() const {
    if (!selected_instance_name) return nullptr;
    const auto found = auth_profiles.find(*selected_instance_name);
    return found == auth_profiles.end() ? nullptr : &found->second;
}

Status Config::set_selected_auth_profile(AuthProfile profile) {
    if (!selected_instance_name) {
        kLog.warn("Failed to set selected auth profile: no selected instance name");
        // An empty Status is success, so the caller cannot tell from the result that nothing was
        // recorded.
        return {};
    }
    return set_auth_profile(*selected_instance_name, std::move(profile));
}

Status Config::set_auth_profile(const std::string& instance, AuthProfile profile) {
    // Inserts or overwrites, which keeps at most one account per instance.
    auth_profiles[instance] = std::move(profile);
    return save();
}

Status Config::clear_selected_auth_profile() {
    if (!selected_instance_name) {
        kLog.warn("Failed to clear selected auth profile: no selected instance name");
        return {};
    }
    // Erasing an instance without an entry does nothing, but the file is still written.
    auth_profiles.erase(*selected_instance_name);
    return save();
}

}  // namespace launcher::config
