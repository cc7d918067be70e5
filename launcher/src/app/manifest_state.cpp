/*
 * Fetches the instance manifest on a background task and turns the outcome into a status, a new
 * server list and a cue for the metadata fetch. fetch_manifest runs inside the task and touches no
 * member; update, polled by the frame, applies what it returned. The task works on its own copy of
 * the base URL, so the state object is not read from another thread.
 */
#include "app/manifest_state.hpp"

#include <fmt/format.h>

#include "lang/lang_message.hpp"
#include "logs/logs.hpp"
#include "runtime/cancelled.hpp"
#include "utils/connect_error.hpp"

namespace launcher::app {

using shared::version::VersionManifest;

namespace {

constexpr shared::logs::Target kLog{"launcher::app::manifest_state"};

}  // namespace

ManifestFetchResult fetch_manifest(std::string_view service_base_url, const shared::runtime::TaskContext& context) {
    auto manifest = VersionManifest::fetch(fmt::format("{}/data/version_manifest.json", service_base_url), context);
    if (manifest) return {.versions = std::move(manifest->versions), .status = {ManifestStatus::Fetched, {}}};
    const shared::Error& error = manifest.error();
    // A cancelled fetch's result is dropped by its task; it is no failure to report.
    if (error.is(shared::runtime::RuntimeError::Cancelled)) return {.versions = std::nullopt, .status = {}};
    // An absent list, unlike an empty one, makes update keep the list received earlier, so a
    // failed refresh does not empty the instance list.
    if (shared::utils::is_connect_error(error)) return {.versions = std::nullopt, .status = {ManifestStatus::Offline, {}}};
    kLog.error("Error fetching version manifest:\n{}", error.full_description());
    return {.versions = std::nullopt, .status = ManifestStatus::error(error.message())};
}

ManifestState::ManifestState(std::string service_base_url) : service_base_url_(std::move(service_base_url)) {}

void ManifestState::set_fetch_task(shared::runtime::Runtime& runtime, const tasks::GuiContext& gui_context) {
    // The lambdas capture by value because they outlive this call. The repaint request brings on a
    // frame in which update can find the result; an idle window might otherwise leave it waiting.
    task_ = tasks::BackgroundTask<ManifestFetchResult>::with_callback(
        [base = service_base_url_](shared::runtime::TaskContext context) { return fetch_manifest(base, context); }, runtime,
        [gui_context] { gui_context.request_repaint(); });
}

void ManifestState::refresh(shared::runtime::Runtime& runtime, const tasks::GuiContext& gui_context) {
    // set_fetch_task leaves the status alone, so without this line an earlier Offline, for
    // example, would stay on show during the new fetch.
    status_ = ManifestStatus{};
    set_fetch_task(runtime, gui_context);
}

ManifestState::Next ManifestState::update(config::Config& config, version::InstanceStorage& instances) {
    if (!task_ || !task_->has_result()) return Next::Nothing;
    auto result = task_->take_result();
    // Emptied at once, on the cancelled path too, so that is_fetching turns false and the result
    // is taken a single time.
    task_.reset();
    if (result.is_cancelled()) {
        status_ = ManifestStatus{};
        return Next::Nothing;
    }
    ManifestFetchResult fetched = std::move(result).value();
    // Has to come before the list is moved into instances below. With two entries nothing is
    // selected, and an existing selection stays even if the list does not name it.
    if (fetched.versions && !config.selected_instance_name && fetched.versions->size() == 1) {
        config.selected_instance_name = fetched.versions->front().get_name();
        config.save_or_log();
    }
    status_ = std::move(fetched.status);
    if (fetched.versions) instances.set_remote_instances(std::move(*fetched.versions));
    // Reached after Offline and Error as well, since get_metadata can still fall back on the
    // copies on disk.
    return Next::StartMetadataFetch;
}

std::string ManifestState::selected_instance_status(config::Lang lang) const {
    const auto message = [&]() -> std::optional<lang::LangMessage> {
        switch (status_.kind) {
            case ManifestStatus::Fetched: return std::nullopt;
            case ManifestStatus::Fetching: return lang::LangMessage::FetchingRemote;
            case ManifestStatus::Offline: return lang::LangMessage::Offline;
            case ManifestStatus::Error: return lang::LangMessage::ErrorFetchingRemote;
        }
        return std::nullopt;
    }();
    if (!message) return {};
    // The leading space lets the text be appended directly to the instance's name.
    return fmt::format(" ({})", message->to_string(lang));
}

}  // namespace launcher::app
