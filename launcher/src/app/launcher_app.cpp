/*
 * Connects the window's sections: it builds their states around one runtime and carries finished
 * background results from one to the next. A finished manifest fetch leads to a metadata fetch,
 * and the record that brings starts the Java check and fills in an unset memory limit. Results are
 * polled rather than pushed, so the take_ methods find nothing new on a frame in which no work has
 * ended.
 */
#include "app/launcher_app.hpp"

#include <utility>

#include "logs/logs.hpp"

namespace launcher::app {

namespace {

constexpr shared::logs::Target kLog{"launcher::app::launcher_app"};

}  // namespace

// Members are initialised in the order of their declaration, so config already holds the moved
// value when the later states read it. gui_context and services are moved from only by the last
// two members, after the states have used them.
LauncherApp::LauncherApp(tasks::GuiContext gui_context, config::Config config_, bool launch_on_start, LauncherServices services)
    : runtime(std::make_unique<shared::runtime::Runtime>("main")),
      config(std::move(config_)),
      instance_storage(version::InstanceStorage::load(config, *runtime)),
      auth_state(config, gui_context, services.auth),
      manifest_state(services.launcher_service_base_url),
      java_state(gui_context, services.java),
      instance_sync_state(gui_context, services.sync),
      launch_state(gui_context, launch_on_start, services.auth),
      new_instance_state(*runtime, gui_context, services.new_instance),
      gui_context_(std::move(gui_context)),
      services_(std::move(services)) {
    // The gui_context parameter has been moved from by now, so the member is passed.
    manifest_state.set_fetch_task(*runtime, gui_context_);
}

// runtime is declared first and would by default be destroyed last, after the states; the explicit
// reset turns that round.
LauncherApp::~LauncherApp() { runtime.reset(); }

void LauncherApp::set_metadata_task() { metadata_state.set_metadata_task(config, instance_storage, *runtime, gui_context_); }

void LauncherApp::take_manifest_result() {
    // update has put a received list into instance_storage before it returns, so the metadata
    // fetch looks the instance up in the new list.
    if (manifest_state.update(config, instance_storage) == ManifestState::Next::StartMetadataFetch) set_metadata_task();
}

void LauncherApp::take_created_instance() {
    if (auto created = new_instance_state.take_created_instance()) instance_storage.add_instance(std::move(*created), config, *runtime);
}

void LauncherApp::take_selected_results() {
    SharedMetadata selected;  // cached for the selected instance, which the instance list knows
    if (config.selected_instance_name && instance_storage.get_instance(*config.selected_instance_name)) {
        const MetadataUpdate update = metadata_state.update(config, instance_storage, manifest_state);
        instance_sync_state.apply_metadata_verdict(update.synced);
        if (const SharedMetadata& arrived = update.selected_metadata) {
            java_state.set_check_java_task(*runtime, JavaTarget::of(*arrived), config, gui_context_);
            // Entered, not saved: it reaches "config.json" with the next save.
            if (!config.xmx.contains(arrived->name)) {
                // Empty when the metadata has no extra part or that part recommends nothing;
                // format_xmx then has only the machine's memory, itself optional, to go by.
                const std::optional<std::string> recommended = arrived->extra ? arrived->extra->recommended_xmx : std::nullopt;
                config.xmx[arrived->name] = utils::format_xmx(recommended, services_.total_memory_kib);
            }
        }
        // Read after update, so a record that arrived in this frame counts already, and one cached
        // earlier is found when nothing arrived.
        selected = metadata_state.get_version_metadata(config);
    }

    // A synchronisation's or a Java task's result names its instance: it is taken whatever is
    // selected meanwhile, or nothing, so its window closes when the work ends.
    instance_sync_state.update(config, instance_storage, *runtime);
    const std::optional<JavaTarget> target = selected ? std::optional(JavaTarget::of(*selected)) : std::nullopt;
    if (auto saved = java_state.take_results(*runtime, target, config, gui_context_); !saved) {
        kLog.error("Failed to save the configuration:\n{}", saved.error().full_description());
    }
}

}  // namespace launcher::app
