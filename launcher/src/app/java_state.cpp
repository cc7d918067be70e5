#include "app/java_state.hpp"

#include "build_settings.hpp"
#include "java/download_staging.hpp"
#include "java/find_java.hpp"
#include "logs/logs.hpp"
#include "paths/paths.hpp"
#include "utils/connect_error.hpp"
#include "utils/data_dirs.hpp"
#include "utils/quote_debug.hpp"
#include "utils/utf8.hpp"

namespace launcher::app {

namespace fs = std::filesystem;
using shared::Result;
using shared::Status;

namespace {

constexpr shared::logs::Target kLog{"launcher::app::java_state"};

Result<fs::path> java_dir_of(const config::Config& config) {
    const fs::path launcher_dir = TRY(config.get_launcher_dir());
    return shared::paths::get_java_dir(launcher_dir);
}

void keep_first_failure(Status& kept, Status status) {
    if (kept.ok() && !status.ok()) kept = std::move(status);
}

}  // namespace

JavaSources JavaSources::for_this_system() {
    return {shared::platform::java_search_locations(),
            shared::java::JavaPackageService::for_this_system(std::string(build_settings::java_packages_base_url()))};
}

JavaCheckResult find_java_for(const std::string& required, const config::Config& config, const std::optional<std::string>& configured,
                              const JavaSources& sources, const std::stop_token& token) {
    if (configured) {
        const auto probed = shared::java::probe_installation(*configured, token);
        if (!probed.ok()) {
            if (probed.error().is(shared::java::JavaProbeError::NotRun)) {
                kLog.error("Could not check the Java runtime {} that is set for this instance; it stays set:\n{}",
                           shared::utils::quote_debug(*configured), probed.error().full_description());
            }
            return JavaCheckResult::Unchecked();
        }
        if (*probed && shared::java::does_match(**probed, required)) return JavaCheckResult::Found(*configured);
    }
    const auto java_dir = java_dir_of(config);
    if (!java_dir.ok()) return JavaCheckResult::NotFound();
    auto found = shared::java::get_java(required, *java_dir, sources.search_locations, token);
    if (!found) return JavaCheckResult::NotFound();
    return JavaCheckResult::Found(std::move(*found));
}

JavaDownloadResult download_java_for(const std::string& required, const config::Config& config, tasks::GuiProgressBar& bar,
                                     const JavaSources& sources, const std::stop_token& token) {
    bar.set_message(lang::LangMessage::DownloadingJava);
    const auto installed = [&]() -> Result<shared::java::JavaInstallation> {
        const fs::path java_dir = TRY(java_dir_of(config));
        const fs::path temp_dir = TRY(utils::get_temp_dir());
        return shared::java::download_java(required, java_dir, temp_dir, bar, sources.package_service, token);
    }();
    if (installed.ok()) return {*installed, JavaStatus::Installed};
    // A cancelled download's result is never looked at.
    if (token.stop_requested()) return {std::nullopt, JavaStatus::NotInstalled};
    if (shared::utils::is_connect_error(installed.error())) return {std::nullopt, JavaStatus::NoConnection};
    kLog.error("Error downloading Java:\n{}", installed.error().full_description());
    return {std::nullopt, JavaStatus::DownloadError};
}

void clear_java_download_leftovers(const config::Config& config) {
    const auto java_dir = java_dir_of(config);
    const auto temp_dir = utils::get_temp_dir();
    if (java_dir.ok() && temp_dir.ok()) shared::java::clear_download_leftovers(*java_dir, *temp_dir);
}

JavaState::JavaState(tasks::GuiContext context, JavaSources sources)
    : sources_(std::move(sources)), progress_bar_(std::make_shared<tasks::GuiProgressBar>(std::move(context))) {
    progress_bar_->set_unit({"MB", 1048576});
}

void JavaState::set_check_java_task(shared::runtime::Runtime& runtime, JavaTarget target, const config::Config& config,
                                    const tasks::GuiContext& context) {
    status_ = JavaStatus::Checking;
    std::optional<std::string> configured;
    if (const auto entry = config.java_paths.find(target.instance_name); entry != config.java_paths.end()) configured = entry->second;
    auto handle = tasks::BackgroundTask<JavaCheckResult>::with_callback(
        [required = target.required_version, config, configured = std::move(configured),
         sources = sources_](shared::runtime::TaskContext task) {
            return find_java_for(required, config, configured, sources, task.stop_token());
        },
        runtime, [context] { context.request_repaint(); });
    // Replacing the handle cancels the previous check.
    check_task_.emplace(Task<JavaCheckResult>{std::move(handle), std::move(target)});
}

void JavaState::download_java(shared::runtime::Runtime& runtime, JavaTarget target, const config::Config& config) {
    if (download_task_) return;
    progress_bar_->set_length(0);
    auto handle = tasks::BackgroundTask<JavaDownloadResult>::with_callback(
        [required = target.required_version, config, bar = progress_bar_, sources = sources_](shared::runtime::TaskContext task) {
            return download_java_for(required, config, *bar, sources, task.stop_token());
        },
        // Runs on every end, cancellation included; the bar asks for the repaint.
        runtime, [bar = progress_bar_] { bar->finish(); });
    download_task_.emplace(Task<JavaDownloadResult>{std::move(handle), std::move(target)});
}

void JavaState::cancel_download() {
    if (download_task_) download_task_->handle.cancel();
}

void JavaState::drop_tasks_for(const std::string& name) {
    if (check_task_ && check_task_->target.instance_name == name) check_task_.reset();
    if (download_task_ && download_task_->target.instance_name == name) download_task_.reset();
}

template <class T>
std::optional<JavaState::Finished<T>> JavaState::take_finished(std::optional<Task<T>>& slot) {
    if (!slot || !slot->handle.has_result()) return std::nullopt;
    Task<T> task = std::move(*slot);
    slot.reset();
    return Finished<T>{task.handle.take_result(), std::move(task.target)};
}

Status JavaState::take_results(shared::runtime::Runtime& runtime, const std::optional<JavaTarget>& selected, config::Config& config,
                               const tasks::GuiContext& context) {
    if (selected && !check_task_ && status_ == JavaStatus::Checking) set_check_java_task(runtime, *selected, config, context);

    Status saved;
    if (auto check = take_finished(check_task_)) {
        const bool for_selected = check->target == selected;
        const std::string& name = check->target.instance_name;
        if (check->result.is_cancelled() || !check->result.value().checked) {
            if (for_selected) status_ = JavaStatus::NotInstalled;
        } else if (const auto& path = check->result.value().path) {
            config.java_paths[name] = shared::utils::utf8_lossy(path->native());
            keep_first_failure(saved, config.save());
            if (for_selected) status_ = JavaStatus::Installed;
        } else {
            config.java_paths.erase(name);
            keep_first_failure(saved, config.save());
            if (for_selected) status_ = JavaStatus::NotInstalled;
        }
    }

    if (auto download = take_finished(download_task_)) {
        const bool for_selected = download->target == selected;
        if (download->result.is_cancelled()) {
            if (for_selected) status_ = JavaStatus::NotInstalled;
        } else {
            const JavaDownloadResult& value = download->result.value();
            const bool installed = value.status == JavaStatus::Installed && value.installation;
            if (installed) {
                config.java_paths[download->target.instance_name] = shared::utils::utf8_lossy(value.installation->path.native());
                keep_first_failure(saved, config.save());
            }
            if (for_selected) {
                status_ = value.status;
            } else if (installed && selected) {
                // The runtime may be the one the selected instance needs too: it is looked for
                // again, so that instance shows it installed and never downloads it a second time.
                set_check_java_task(runtime, *selected, config, context);
            }
        }
    }
    return saved;
}

}  // namespace launcher::app
