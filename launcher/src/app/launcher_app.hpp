#pragma once

// The main window's state: its runtime, the configuration, the instance list and one state per
// section. The window application builds it once; every frame the bottom bar and the central
// area read and change it on the window's thread. Background work gets copies of what it needs.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include <build_settings.hpp>

#include "app/auth_state.hpp"
#include "app/delete_instance_window.hpp"
#include "app/instance_sync_state.hpp"
#include "app/java_state.hpp"
#include "app/launch_state.hpp"
#include "app/manifest_state.hpp"
#include "app/metadata_state.hpp"
#include "app/new_instance_catalogues.hpp"
#include "app/new_instance_state.hpp"
#include "app/settings.hpp"
#include "auth/settings.hpp"
#include "config/runtime_config.hpp"
#include "tasks/gui_context.hpp"
#include "runtime/runtime.hpp"
#include "utils/memory.hpp"
#include "version/instance_storage.hpp"
#include "version/sync.hpp"

namespace launcher::app {

// What the main window reaches outside the program, and the machine's memory. The defaults are
// this build's services; tests point them at loopback servers.
struct LauncherServices {
    std::string launcher_service_base_url{build_settings::launcher_service_base_url()};
    auth::AuthSettings auth;
    version::SyncSetup sync;
    JavaSources java = JavaSources::for_this_system();
    NewInstanceEndpoints new_instance;
    std::optional<std::uint64_t> total_memory_kib = utils::total_memory();
};

class LauncherApp {
public:
    // Builds the sections' states (the stored accounts are read), starts the instance-list fetch
    // and reads the local instance list while the caller waits. `launch_on_start` is the command
    // line's launch switch.
    LauncherApp(tasks::GuiContext gui_context, config::Config config, bool launch_on_start, LauncherServices services = {});
    // The runtime goes first: every task still running is cancelled and joined before the states
    // that hold their handles.
    ~LauncherApp();
    LauncherApp(const LauncherApp&) = delete;
    LauncherApp& operator=(const LauncherApp&) = delete;

    // Starts the metadata fetch of the selected instance when the instance list knows it, cancelling
    // a running one; with nothing (known) selected it does nothing.
    void set_metadata_task();

    // --- The frame's results, in the frame's order ---

    // A finished instance-list fetch: a single listed instance is selected (and saved) when nothing
    // is; the status follows the result; a received list replaces the operator's; the metadata
    // fetch starts after every finished fetch.
    void take_manifest_result();
    // A finished creation in the new-instance window: the instance joins the local list (as
    // outdated, not selected, a repeated name kept) and the list is saved while the caller waits.
    void take_created_instance();
    // The selected instance's metadata result, only while a known instance is selected; then the
    // synchronisation and Java results, whatever is selected (or nothing), each applied to the
    // instance it was started for. A Java check starts only for the selected instance's cached
    // metadata.
    void take_selected_results();

    const LauncherServices& services() const { return services_; }
    const tasks::GuiContext& gui_context() const { return gui_context_; }

    // The sections' states, in the order they are built and released.
    std::unique_ptr<shared::runtime::Runtime> runtime;
    config::Config config;
    version::InstanceStorage instance_storage;
    SettingsState settings_state;
    AuthState auth_state;
    ManifestState manifest_state;
    MetadataState metadata_state;
    JavaState java_state;
    InstanceSyncState instance_sync_state;
    LaunchState launch_state;
    NewInstanceState new_instance_state;
    DeleteInstanceWindow delete_window;

private:
    tasks::GuiContext gui_context_;
    LauncherServices services_;
};

}  // namespace launcher::app
