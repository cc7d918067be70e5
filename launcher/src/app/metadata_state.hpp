#pragma once

// The main window's cache of complete version metadata, one record per instance name, and the
// status of the latest metadata fetch for the selected instance.

#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>

#include "tasks/background_task.hpp"
#include "app/manifest_state.hpp"
#include "config/runtime_config.hpp"
#include "tasks/gui_context.hpp"
#include "lang/lang_message.hpp"
#include "runtime/runtime.hpp"
#include "version/complete_version_metadata.hpp"
#include "version/instance_storage.hpp"
#include "version/version_manifest.hpp"

namespace launcher::app {

enum class MetadataStatus : std::uint8_t {
    NotLoaded = 0,             // no result for the current selection yet
    Loaded = 1,                // verified (downloaded where needed) and read, or cached
    LocalAfterFetchError = 2,  // verifying or downloading failed; the copies on disk were read
    LocalOffline = 3,          // the server was unreachable; the copies on disk were read if possible
    Failed = 4,                // verifying or downloading failed and the copies on disk could not be read
};

using SharedMetadata = std::shared_ptr<const version::CompleteVersionMetadata>;

// Loaded and LocalAfterFetchError always carry a record, Failed never, LocalOffline when the
// copies on disk could be read.
struct MetadataFetchResult {
    shared::version::VersionInfo version_info;  // the entry the fetch was for
    SharedMetadata metadata;
    MetadataStatus status = MetadataStatus::NotLoaded;
};

// The task's body. A `cached` record that was verified against `version_info` itself is the
// result at once, without touching files or the network. Otherwise the documents are verified and
// downloaded, and when that fails the copies on disk are read instead; the failure decides the
// status and the log record.
MetadataFetchResult get_metadata(const shared::version::VersionInfo& version_info, const std::filesystem::path& launcher_dir,
                                 SharedMetadata cached, const shared::runtime::TaskContext& context);

// The synchronisation section's label for a metadata status other than Loaded ("Getting
// metadata..." while a fetch runs); nothing for Loaded, where the synchronisation status decides.
std::optional<lang::LangMessage> metadata_status_message(MetadataStatus status, bool fetching);

// What the frame does after taking a metadata result.
struct MetadataUpdate {
    // The synchronisation status to set: synchronised when true, not synchronised when false;
    // absent when it stays as it is.
    std::optional<bool> synced;
    // Set when a result for the selected instance has just cached its record: the Java check
    // starts for it and the instance's memory setting is filled in from it when unset.
    SharedMetadata selected_metadata;
};

class MetadataState {
public:
    MetadataStatus status() const { return status_; }
    // A fetch runs, or its result waits to be taken.
    bool is_fetching() const { return task_.has_value(); }

    // The cached record of the selected instance, if any.
    SharedMetadata get_version_metadata(const config::Config& config) const;

    // Starts the fetch for the selected instance when the instance list knows it, with the entry
    // as get_instance gives it (the server's when published): the status becomes NotLoaded and
    // a fetch still running is cancelled. Does nothing without a known selected instance.
    void set_metadata_task(const config::Config& config, const version::InstanceStorage& instances,
                           shared::runtime::Runtime& runtime, const tasks::GuiContext& gui_context);

    // Takes a finished fetch, once per frame, while a known instance is selected (otherwise the
    // result waits). The record is cached under the name it was fetched for (a result without one
    // removes that entry); the status and the synchronised state change only when that name is
    // still the selected instance. Synchronised means: manifest fetched, metadata Loaded and the
    // instance UpToDate. A cancelled fetch gives NotLoaded and not synchronised.
    [[nodiscard]] MetadataUpdate update(const config::Config& config, const version::InstanceStorage& instances,
                                        const ManifestState& manifest);

    // The refresh button: the cache emptied, NotLoaded; the next manifest result starts a fetch.
    void clear();
    // After an instance was deleted: NotLoaded.
    void reset_status() { status_ = MetadataStatus::NotLoaded; }
    // Drops the cached record of `name` (a deleted instance's, which a new instance of that name
    // must never be given).
    void forget(const std::string& name);

    // metadata_status_message of this state.
    std::optional<lang::LangMessage> status_message() const { return metadata_status_message(status_, is_fetching()); }

private:
    std::map<std::string, SharedMetadata> metadata_;  // instance name -> record
    std::optional<tasks::BackgroundTask<MetadataFetchResult>> task_;
    MetadataStatus status_ = MetadataStatus::NotLoaded;
};

}  // namespace launcher::app
