#include "app/instance_settings.hpp"

#include "java/java_installation.hpp"
#include "lang/lang_message.hpp"
#include "utils/utf8.hpp"

namespace launcher::app {

void choose_java_path(LauncherApp& app, const version::CompleteVersionMetadata& metadata,
                      const std::optional<std::filesystem::path>& chosen) {
    if (!chosen) return;
    const std::string required = metadata.get_java_version();
    const bool usable = app.runtime->block_on(
        [&](const shared::runtime::TaskContext& context) { return shared::java::check_java(required, *chosen, context.stop_token()); });
    if (!usable) {
        app.settings_state.java_path_text = lang::LangMessage(lang::LangMessage::InvalidJavaInstallation).to_string(app.config.lang);
        return;
    }
    const std::string path = shared::utils::utf8_lossy(chosen->native());
    app.settings_state.java_path_text = path;
    app.config.java_paths[metadata.name] = path;
    app.config.save_or_log();
}

std::uint64_t memory_slider_span(const LauncherApp& app) { return memory_span(app.services().total_memory_kib); }

std::string memory_slider_text(const LauncherApp& app) {
    return slider_setting(app.settings_state.memory_slider, memory_slider_span(app));
}

void type_memory(LauncherApp& app, std::string_view typed) {
    app.settings_state.memory_slider =
        static_cast<float>(slider_position_of_typed(typed, memory_slider_span(app), app.services().total_memory_kib));
}

void apply_memory_slider(LauncherApp& app, const version::CompleteVersionMetadata& metadata, float before) {
    if (app.settings_state.memory_slider == before) return;
    app.config.xmx[metadata.name] = memory_slider_text(app);
    app.config.save_or_log();
}

}  // namespace launcher::app
