#pragma once

// The main window's view of fetching the operator's instance manifest
// ("<launcher service>/data/version_manifest.json").

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <build_settings.hpp>

#include "tasks/background_task.hpp"
#include "config/runtime_config.hpp"
#include "tasks/gui_context.hpp"
#include "runtime/runtime.hpp"
#include "version/instance_storage.hpp"
#include "version/version_manifest.hpp"

namespace launcher::app {

struct ManifestStatus {
    enum class Kind : std::uint8_t {
        Fetching,  // no result known: at start, after a refresh, after a cancelled fetch
        Fetched,
        Offline,  // the launcher service could not be reached
        Error,
    };
    using enum Kind;

    Kind kind = Fetching;
    std::string error_message;  // for Error: the failure's one-line message (kept, not shown)

    static ManifestStatus error(std::string message) { return {Kind::Error, std::move(message)}; }
    bool operator==(const ManifestStatus&) const = default;
};

// One of {the list, Fetched}, {nothing, Offline}, {nothing, Error}.
struct ManifestFetchResult {
    std::optional<std::vector<shared::version::VersionInfo>> versions;
    ManifestStatus status;
};

// The task's body: fetches and reads the manifest below `service_base_url`. An unreachable service
// is Offline without a log record; any other failure is logged and becomes Error.
ManifestFetchResult fetch_manifest(std::string_view service_base_url, const shared::runtime::TaskContext& context);

class ManifestState {
public:
    // What the frame does after taking a result.
    enum class Next { Nothing, StartMetadataFetch };

    explicit ManifestState(std::string service_base_url = std::string(build_settings::launcher_service_base_url()));

    const ManifestStatus& status() const { return status_; }
    // A fetch runs, or its result waits to be taken.
    bool is_fetching() const { return task_.has_value(); }

    // Starts a fetch; a previous one is cancelled and its result never taken. The status stays.
    void set_fetch_task(shared::runtime::Runtime& runtime, const tasks::GuiContext& gui_context);
    // The refresh button's part: back to Fetching (dropping an error text) and a new fetch. The
    // caller also empties the metadata cache.
    void refresh(shared::runtime::Runtime& runtime, const tasks::GuiContext& gui_context);

    // Takes a finished fetch, once per frame. A received list replaces the instance list's server
    // list and, when nothing is selected and it names exactly one instance, selects that instance
    // (saving the configuration). Every finished fetch, whatever its outcome, asks for the
    // metadata fetch; a cancelled one only returns to Fetching.
    [[nodiscard]] Next update(config::Config& config, version::InstanceStorage& instances);

    // What the instance selector shows after the selected instance's name: nothing once fetched,
    // otherwise " (Fetching...)", " (Offline)" or " (Error fetching)".
    std::string selected_instance_status(config::Lang lang) const;

private:
    std::string service_base_url_;
    ManifestStatus status_;
    std::optional<tasks::BackgroundTask<ManifestFetchResult>> task_;
};

}  // namespace launcher::app
