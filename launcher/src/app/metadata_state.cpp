/*
 * Obtains the selected instance's complete metadata from the cache, the server or the copies on
 * disk, and keeps one record per instance name. set_metadata_task gives the task copies of the
 * entry, the directory and the cached record; get_metadata picks the source there, and update
 * stores the outcome when the frame polls it. Records are shared and const, so the task and the
 * cache can hold the same one. A result is cached whichever instance it is for, but its status is
 * taken over only for the selected one.
 */
#include "app/metadata_state.hpp"

#include "logs/logs.hpp"
#include "runtime/cancelled.hpp"
#include "utils/connect_error.hpp"

namespace launcher::app {

namespace fs = std::filesystem;
using shared::version::VersionInfo;
using version::CompleteVersionMetadata;

namespace {

constexpr shared::logs::Target kLog{"launcher::app::metadata_state"};

}  // namespace

MetadataFetchResult get_metadata(const VersionInfo& version_info, const fs::path& launcher_dir, SharedMetadata cached,
                                 const shared::runtime::TaskContext& context) {
    // Only a record verified against this very entry stands for it: an instance deleted and made
    // again under its name, a description published since, or copies read after a failed fetch
    // are fetched anew.
    if (cached && cached->verified && cached->version_info == version_info) {
        return {version_info, std::move(cached), MetadataStatus::Loaded};
    }

    auto fetched = CompleteVersionMetadata::read_or_download(version_info, launcher_dir, context);
    if (fetched) {
        return {version_info, std::make_shared<const CompleteVersionMetadata>(std::move(fetched).value()), MetadataStatus::Loaded};
    }
    const shared::Error& error = fetched.error();
    // A cancelled fetch's result is dropped by its task; there is nothing to fall back for.
    if (error.is(shared::runtime::RuntimeError::Cancelled)) return {version_info, nullptr, MetadataStatus::NotLoaded};

    // Read before the kind of failure is examined, because both the offline and the error branch
    // want the record. `error` still refers to the first failure, which decides between them.
    auto local = CompleteVersionMetadata::read_local(version_info, launcher_dir, context);
    SharedMetadata record = local ? std::make_shared<const CompleteVersionMetadata>(std::move(local).value()) : nullptr;
    // Tested before the record is, so an unreachable server with no readable copies gives
    // LocalOffline with a null record, not Failed.
    if (shared::utils::is_connect_error(error)) {
        kLog.info("Metadata offline mode");
        return {version_info, std::move(record), MetadataStatus::LocalOffline};
    }
    if (record) {
        kLog.error("Error getting metadata (reading local instead):\n{}", error.full_description());
        return {version_info, std::move(record), MetadataStatus::LocalAfterFetchError};
    }
    // With no record here, read_local has failed too, so local.error() is there to be logged.
    kLog.error("Error getting metadata:\n{}\nlocal metadata error:\n{}", error.full_description(),
               local.error().full_description());
    return {version_info, nullptr, MetadataStatus::Failed};
}

// The look-up goes by name alone and does not compare entries; get_metadata does that before it
// reuses a record.
SharedMetadata MetadataState::get_version_metadata(const config::Config& config) const {
    if (!config.selected_instance_name) return nullptr;
    const auto found = metadata_.find(*config.selected_instance_name);
    return found == metadata_.end() ? nullptr : found->second;
}

void MetadataState::set_metadata_task(const config::Config& config, const version::InstanceStorage& instances,
                                      shared::runtime::Runtime& runtime, const tasks::GuiContext& gui_context) {
    // This return and the next leave a running fetch and the status untouched, unlike the
    // directory failure below, which drops the task.
    if (!config.selected_instance_name) return;
    const auto instance = instances.get_instance(*config.selected_instance_name);
    if (!instance) return;
    const auto launcher_dir = config.get_launcher_dir();
    if (!launcher_dir) {
        // Dropped so that an older fetch's result cannot replace Failed on a later frame.
        task_.reset();
        status_ = MetadataStatus::Failed;
        kLog.error("Error getting metadata:\n{}", launcher_dir.error().full_description());
        return;
    }
    status_ = MetadataStatus::NotLoaded;
    // The cached record is looked up here, on the caller's thread, so the task never touches
    // metadata_. Even when that record is reused, the result comes back through update, and the
    // status is NotLoaded until then.
    task_ = tasks::BackgroundTask<MetadataFetchResult>::with_callback(
        [version_info = instance->version_info, dir = *launcher_dir,
         cached = get_version_metadata(config)](shared::runtime::TaskContext context) {
            return get_metadata(version_info, dir, cached, context);
        },
        runtime, [gui_context] { gui_context.request_repaint(); });
}

MetadataUpdate MetadataState::update(const config::Config& config, const version::InstanceStorage& instances,
                                     const ManifestState& manifest) {
    if (!task_ || !task_->has_result() || !config.selected_instance_name) return {};
    const std::string& selected_name = *config.selected_instance_name;
    const auto selected = instances.get_instance(selected_name);
    if (!selected) return {};

    auto result = task_->take_result();
    task_.reset();
    if (result.is_cancelled()) {
        status_ = MetadataStatus::NotLoaded;
        return {.synced = false, .selected_metadata = nullptr};
    }
    MetadataFetchResult fetched = std::move(result).value();
    const std::string name = fetched.version_info.get_name();
    if (fetched.metadata) {
        metadata_[name] = fetched.metadata;
    } else {
        // A record cached earlier under this name goes too, so get_version_metadata then returns
        // null and the frame has no Java target from it.
        metadata_.erase(name);
    }
    // If the fetch was started for A and B has been selected since, A's record is now cached while
    // the status and B's synchronisation state stay as they are.
    if (name != selected_name) return {};

    status_ = fetched.status;
    // An unmet condition gives false, not an absent value: a Loaded record of an UpToDate instance
    // still counts as not synchronised while the manifest is Offline.
    const bool synced = manifest.status().kind == ManifestStatus::Fetched && status_ == MetadataStatus::Loaded &&
                        selected->status == version::InstanceStatus::UpToDate;
    // The cache holds its own pointer to the record, so this one can be moved out. It is null
    // after a fetch without a record, and the caller then starts no Java check.
    return {.synced = synced, .selected_metadata = std::move(fetched.metadata)};
}

void MetadataState::forget(const std::string& name) { metadata_.erase(name); }

// task_ is left as it is, so is_fetching can still be true afterwards.
void MetadataState::clear() {
    metadata_.clear();
    status_ = MetadataStatus::NotLoaded;
}

std::optional<lang::LangMessage> metadata_status_message(MetadataStatus status, bool fetching) {
    switch (status) {
        case MetadataStatus::Loaded: return std::nullopt;
        case MetadataStatus::LocalAfterFetchError: return lang::LangMessage::ReadLocalRemoteError;
        case MetadataStatus::LocalOffline: return lang::LangMessage::ReadLocalOffline;
        case MetadataStatus::Failed: return lang::LangMessage::ErrorGettingMetadata;
        // Only this status depends on `fetching`: the same value means work in progress while a
        // task exists and no metadata otherwise.
        case MetadataStatus::NotLoaded: return fetching ? lang::LangMessage::GettingMetadata : lang::LangMessage::NoMetadata;
    }
    return std::nullopt;
}

}  // namespace launcher::app
