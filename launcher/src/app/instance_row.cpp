/*
 * Backs the instance row: its selector, its folder and settings buttons, and the windows that
 * create and delete instances. Names come from two sources, the stored local instances and the
 * operator's list, which may not have arrived; where it is absent, the launcher directory itself
 * is consulted. Deleting and selecting change the configuration first and save it, then stop or
 * reset the work that belonged to the previous choice.
 */
#include "app/instance_row.hpp"

#include <algorithm>
#include <filesystem>
#include <set>

#include "files/file_io.hpp"
#include "lang/lang_message.hpp"
#include "paths/paths.hpp"
#include "utils/web_link.hpp"
#include "version/extra_version_metadata.hpp"

namespace launcher::app {

namespace fs = std::filesystem;

namespace {

// Whether the launcher directory holds the folder or the extra metadata of an instance called
// `name`. A locally created instance's extra metadata is the empty document, which a deleted local
// instance leaves behind; that one is no one's.
bool instance_files_on_disk(const fs::path& launcher_dir, const std::string& name) {
    const auto instance_dir = shared::paths::get_rel_instance_dir(name);
    if (!instance_dir) return false;  // not a name an instance can have
    if (shared::paths::exists_following_links(launcher_dir / *instance_dir)) return true;

    const auto extra_dir = shared::paths::get_versions_extra_dir(launcher_dir);
    if (!extra_dir) return false;
    const auto extra = shared::paths::get_extra_metadata_path(*extra_dir, name);
    if (!extra || !shared::paths::exists_following_links(*extra)) return false;
    const std::string left_by_creation = shared::version::ExtraVersionMetadata{}.to_json();
    std::error_code ec;
    // The size is compared first, so a file of another length counts as taken without being read.
    // A failure to get the size or to read the content also counts as taken: in doubt the name is
    // refused rather than the files reused.
    if (fs::file_size(*extra, ec) != left_by_creation.size() || ec) return true;
    const auto content = shared::files::read_file(*extra);
    return !content || *content != left_by_creation;
}

// Every version document the stored and the operator's instances name: their own and their
// parents'.
shared::loader_generator::DocumentsInUse documents_in_use(const version::InstanceStorage& instances) {
    shared::loader_generator::DocumentsInUse documents;
    // Goes one level up: the parents listed in the instance's own inherits_from, by their ids.
    const auto add = [&](const version::VersionInfo& info) {
        documents.insert(info.id);
        for (const auto& parent : info.inherits_from) documents.insert(parent.id);
    };
    for (const version::LocalInstance& instance : instances.instances()) add(instance.version_info);
    if (const auto& remote = instances.remote_instances()) {
        for (const auto& version : *remote) add(version);
    }
    return documents;
}

}  // namespace

// A name in both lists counts as local. With local "b" and "a" and the operator's "a" and "c",
// local is a, b; operator_only is c; taken is a, b, c. Only the local part is sorted, the rest
// keeps the operator's order. Without an operator list, taken equals local.
InstanceNames instance_names(const version::InstanceStorage& instances) {
    InstanceNames names;
    std::set<std::string> local;
    for (const version::LocalInstance& instance : instances.instances()) local.insert(instance.version_info.get_name());
    names.local.assign(local.begin(), local.end());  // std::set orders std::string byte by byte
    if (const auto& remote = instances.remote_instances()) {
        for (const auto& version : *remote) {
            std::string name = version.get_name();
            if (!local.contains(name)) names.operator_only.push_back(std::move(name));
        }
    }
    names.taken = names.local;
    names.taken.insert(names.taken.end(), names.operator_only.begin(), names.operator_only.end());
    return names;
}

// Three cases. With the operator's list, the known names are enough. While it is being fetched,
// the result says so and the disk is not asked. With neither, an operator's instance can only be
// recognised by what it left on disk, so the typed name is checked there.
TakenNames new_instance_taken_names(const LauncherApp& app) {
    TakenNames taken{.names = instance_names(app.instance_storage).taken, .documents = documents_in_use(app.instance_storage)};
    if (app.instance_storage.remote_instances()) return taken;
    if (app.manifest_state.is_fetching()) {
        taken.awaiting_operator_list = true;
        return taken;
    }
    const std::string& typed = app.new_instance_state.instance_name();
    if (!app.new_instance_state.window_open() || typed.empty()) return taken;
    const auto launcher_dir = app.config.get_launcher_dir();
    // Without a launcher directory nothing can be checked, so the typed name is treated as taken.
    if (!launcher_dir || instance_files_on_disk(*launcher_dir, typed)) taken.names.push_back(typed);
    return taken;
}

SelectorText instance_selector_text(const config::Config& config, const ManifestState& manifest, bool dark_theme) {
    if (!config.selected_instance_name) {
        return {lang::LangMessage(lang::LangMessage::SelectInstance).to_string(config.lang), kPaleYellow.pick(dark_theme)};
    }
    // The colour starts empty and stays so for Fetched; the other states each set one.
    SelectorText selector{*config.selected_instance_name, std::nullopt, manifest.selected_instance_status(config.lang)};
    switch (manifest.status().kind) {
        case ManifestStatus::Fetching: selector.colour = kCyan.pick(dark_theme); break;
        case ManifestStatus::Fetched: break;
        case ManifestStatus::Offline: selector.colour = kYellow.pick(dark_theme); break;
        case ManifestStatus::Error: selector.colour = kRed.pick(dark_theme); break;
    }
    return selector;
}

void open_instance_folder(const LauncherApp& app) {
    if (!app.config.selected_instance_name) return;
    const auto launcher_dir = app.config.get_launcher_dir();
    if (!launcher_dir) return;
    const auto instance_dir = shared::paths::get_instance_dir(*launcher_dir, *app.config.selected_instance_name);
    if (!instance_dir) return;
    utils::open_folder(*instance_dir);
}

std::vector<std::string> deletable_instances(const LauncherApp& app, const InstanceNames& names) {
    // Each source may be empty. An empty entry matches nothing, because the search below compares
    // with an optional that holds a name.
    std::vector<std::optional<std::string>> busy{app.launch_state.running_instance(), app.instance_sync_state.syncing_instance(),
                                                 app.java_state.downloading_instance()};
    // A launch is armed for the selected instance: a change of selection ends it.
    if (app.launch_state.launch_after_download()) busy.push_back(app.config.selected_instance_name);
    std::vector<std::string> offered;
    for (const std::string& name : names.local) {
        if (std::ranges::find(busy, std::optional(name)) == busy.end()) offered.push_back(name);
    }
    return offered;
}

// The offered list is computed anew here, since the window keeps its texts: an instance picked
// earlier may have started running or synchronising, or may be gone by now.
bool delete_enabled(const LauncherApp& app) {
    const DeleteInstanceWindow& window = app.delete_window;
    if (!window.can_delete()) return false;
    const std::vector<std::string> offered = deletable_instances(app, instance_names(app.instance_storage));
    return std::ranges::find(offered, window.instance_name) != offered.end();
}

void press_delete(LauncherApp& app) {
    DeleteInstanceWindow& window = app.delete_window;
    if (!delete_enabled(app)) return;
    // Taken out as a local copy, so that the name outlives the emptied window while
    // delete_instance works with it.
    const std::string name = std::exchange(window.instance_name, {});
    window.confirmed = false;
    window.open = false;
    delete_instance(app, name);
}

// Clears the selection whichever instance was selected. `name` must not refer to the
// configuration's selected_instance_name, which the first statement destroys, nor to the key of
// its auth_profiles entry, which is erased while later steps still need the name.
void delete_instance(LauncherApp& app, const std::string& name) {
    app.config.selected_instance_name.reset();
    app.launch_state.end_pending_launch();
    app.config.auth_profiles.erase(name);
    app.config.save_or_log();
    // Whatever was started for it would only recreate its folder or store its results.
    app.instance_sync_state.drop_task_for(name);
    app.java_state.drop_tasks_for(name);
    app.instance_storage.delete_instance(name, app.config, *app.runtime);
    app.instance_sync_state.reset_status();
    app.metadata_state.reset_status();
    // A new instance of the same name must not be served the deleted one's documents.
    app.metadata_state.forget(name);
}

// The metadata condition is also what lets open_instance_settings dereference the result without a
// check of its own.
bool instance_settings_enabled(const LauncherApp& app) {
    return !app.settings_state.instance_settings_open && app.metadata_state.get_version_metadata(app.config) != nullptr;
}

void open_instance_settings(LauncherApp& app) {
    if (!instance_settings_enabled(app)) return;
    // A reference into the cached metadata, so nothing below may change that cache while it is in
    // use. This name, not the selected one, is the key for both lookups.
    const std::string& name = app.metadata_state.get_version_metadata(app.config)->name;
    SettingsState& settings = app.settings_state;
    settings.instance_settings_open = true;
    const auto java_path = app.config.java_paths.find(name);
    // No entry in the configuration leaves the text without a value, which differs from an empty
    // path.
    settings.java_path_text = java_path == app.config.java_paths.end() ? std::nullopt : std::optional(java_path->second);
    const auto xmx = app.config.xmx.find(name);
    const std::optional<std::string> setting = xmx == app.config.xmx.end() ? std::nullopt : std::optional(xmx->second);
    // The position depends on this machine's total memory as well as on the setting, so it is
    // worked out each time the window opens.
    settings.memory_slider = static_cast<float>(slider_position_of_setting(setting, memory_span(app.services().total_memory_kib)));
}

// An empty `picked` clears the selection. Picking the current instance again returns early and so
// leaves a running synchronisation and an armed launch alone. The account needs no call here:
// AuthState::begin_section notices when the chosen one differs from the last handled.
void select_instance(LauncherApp& app, const std::optional<std::string>& picked) {
    if (picked == app.config.selected_instance_name) return;
    app.config.selected_instance_name = picked;
    app.config.save_or_log();
    app.instance_sync_state.cancel();
    app.launch_state.end_pending_launch();
    app.set_metadata_task();
}

}  // namespace launcher::app
