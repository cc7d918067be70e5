#include "app/instance_sync_state.hpp"

#include <algorithm>
#include <array>
#include <filesystem>
#include <utility>

#include "logs/logs.hpp"
#include "utils/connect_error.hpp"

namespace launcher::app {

namespace fs = std::filesystem;
using lang::LangMessage;

namespace {

constexpr shared::logs::Target kLog{"launcher::app::instance_sync_state"};

ThemeColours sync_colours(InstanceSyncStatus status) {
    switch (status) {
        case InstanceSyncStatus::Synced: return kGreen;
        case InstanceSyncStatus::SyncError: return kRed;
        case InstanceSyncStatus::NoConnection: return kYellow;
        case InstanceSyncStatus::NotSynced: return kPaleYellow;
    }
    return kPaleYellow;
}

LangMessage sync_message(InstanceSyncStatus status) {
    switch (status) {
        case InstanceSyncStatus::Synced: return LangMessage::InstanceSynced;
        case InstanceSyncStatus::SyncError: return LangMessage::InstanceSyncError;
        case InstanceSyncStatus::NoConnection: return LangMessage::NoConnectionToSyncServer;
        case InstanceSyncStatus::NotSynced: return LangMessage::InstanceNotSynced;
    }
    return LangMessage::InstanceNotSynced;
}

ThemeColours metadata_colours(MetadataStatus status) {
    switch (status) {
        case MetadataStatus::LocalAfterFetchError: return kBlue;
        case MetadataStatus::LocalOffline: return kYellow;
        case MetadataStatus::Failed: return kRed;
        case MetadataStatus::NotLoaded:
        case MetadataStatus::Loaded: return kCyan;
    }
    return kCyan;
}

// Whether the synchronised files are those of the entry the instance list now holds as up to date.
bool in_step(const version::InstanceStorage& instances, const SyncResult& synced) {
    if (!synced.metadata->verified) return false;
    const auto instance = instances.get_instance(synced.metadata->name);
    return instance && instance->status == version::InstanceStatus::UpToDate &&
           instance->version_info == synced.metadata->version_info;
}

}  // namespace

StatusLabel sync_status_label(MetadataStatus metadata, bool metadata_fetching, InstanceSyncStatus sync, bool dark_theme) {
    const std::optional<LangMessage> metadata_message = metadata_status_message(metadata, metadata_fetching);
    const LangMessage message = metadata_message ? *metadata_message : sync_message(sync);
    const ThemeColours colours = metadata_message ? metadata_colours(metadata) : sync_colours(sync);
    return {message, colours.pick(dark_theme)};
}

std::vector<LangMessage> sync_label_messages() {
    constexpr std::array kMetadataStatuses{MetadataStatus::NotLoaded, MetadataStatus::Loaded, MetadataStatus::LocalAfterFetchError,
                                           MetadataStatus::LocalOffline, MetadataStatus::Failed};
    constexpr std::array kSyncStatuses{InstanceSyncStatus::NotSynced, InstanceSyncStatus::Synced, InstanceSyncStatus::SyncError,
                                       InstanceSyncStatus::NoConnection};
    std::vector<LangMessage> messages;
    for (const MetadataStatus metadata : kMetadataStatuses) {
        for (const bool fetching : {false, true}) {
            for (const InstanceSyncStatus sync : kSyncStatuses) {
                const LangMessage message = sync_status_label(metadata, fetching, sync, true).message;
                if (std::ranges::find(messages, message) == messages.end()) messages.push_back(message);
            }
        }
    }
    return messages;
}

InstanceSyncState::InstanceSyncState(const tasks::GuiContext& gui_context, version::SyncSetup setup)
    : setup_(std::move(setup)), progress_bar_(std::make_shared<tasks::GuiProgressBar>(gui_context)) {}

void InstanceSyncState::schedule_sync(shared::runtime::Runtime& runtime, SharedMetadata version_metadata, bool force_overwrite,
                                      const config::Config& config, const tasks::GuiContext& gui_context) {
    auto bar = std::make_shared<tasks::GuiProgressBar>(gui_context);
    progress_bar_ = bar;
    task_.reset();  // cancels a running synchronisation; its result is never taken

    shared::Result<fs::path> launcher_dir = config.get_launcher_dir();
    shared::Result<fs::path> assets_dir = config.get_assets_dir();
    task_instance_ = version_metadata->name;
    task_ = tasks::BackgroundTask<SyncResult>::with_callback(
        [version_metadata, launcher_dir = std::move(launcher_dir), assets_dir = std::move(assets_dir), bar, force_overwrite,
         setup = setup_](shared::runtime::TaskContext context) {
            SyncResult result{version_metadata, {}};
            if (!launcher_dir) {
                result.outcome = launcher_dir.error();
            } else if (!assets_dir) {
                result.outcome = assets_dir.error();
            } else {
                bar->set_message(LangMessage::CheckingFiles);
                result.outcome = version::sync_instance(*version_metadata, *launcher_dir, *assets_dir, *bar, force_overwrite,
                                                        setup, context);
            }
            return result;
        },
        runtime, [bar] { bar->finish(); });
}

void InstanceSyncState::cancel() {
    if (task_) task_->cancel();
}

void InstanceSyncState::drop_task_for(const std::string& name) {
    if (task_ && task_instance_ == name) task_.reset();
}

void InstanceSyncState::update(const config::Config& config, version::InstanceStorage& instances,
                               shared::runtime::Runtime& runtime) {
    std::optional<tasks::BackgroundTaskResult<SyncResult>> result = take_finished(task_);
    if (!result) return;
    sync_window_open_ = false;
    checked_unverified_ = nullptr;
    if (result->is_cancelled()) {
        if (config.selected_instance_name == task_instance_) status_ = InstanceSyncStatus::NotSynced;
        return;
    }
    const SyncResult synced = std::move(*result).value();
    const bool selected = config.selected_instance_name == synced.metadata->name;
    if (synced.outcome) {
        if (synced.metadata->verified) {
            instances.mark_downloaded(synced.metadata->version_info, config, runtime);
        } else {
            checked_unverified_ = synced.metadata;
        }
        if (selected) status_ = in_step(instances, synced) ? InstanceSyncStatus::Synced : InstanceSyncStatus::NotSynced;
        return;
    }
    const shared::Error& error = synced.outcome.error();
    if (shared::utils::is_connect_error(error)) {
        if (selected) status_ = InstanceSyncStatus::NoConnection;
        return;
    }
    kLog.error("Error syncing instance:\n{}", error.full_description());
    if (selected) status_ = InstanceSyncStatus::SyncError;
}

void InstanceSyncState::apply_metadata_verdict(std::optional<bool> synced) {
    if (synced) status_ = *synced ? InstanceSyncStatus::Synced : InstanceSyncStatus::NotSynced;
}

bool InstanceSyncState::sync_button_enabled(const MetadataState& metadata, const config::Config& config) const {
    return !task_ && !sync_window_open_ && metadata.get_version_metadata(config) != nullptr;
}

void InstanceSyncState::press_sync_button(shared::runtime::Runtime& runtime, const MetadataState& metadata,
                                          const config::Config& config, const tasks::GuiContext& gui_context) {
    if (!sync_button_enabled(metadata, config)) return;
    if (status_ == InstanceSyncStatus::Synced) {
        sync_window_open_ = true;
        return;
    }
    schedule_sync(runtime, metadata.get_version_metadata(config), false, config, gui_context);
}

void InstanceSyncState::press_window_sync_button(shared::runtime::Runtime& runtime, SharedMetadata version_metadata,
                                                 const config::Config& config, const tasks::GuiContext& gui_context) {
    if (!version_metadata) return;
    schedule_sync(runtime, std::move(version_metadata), force_overwrite_, config, gui_context);
    sync_window_open_ = false;
}

}  // namespace launcher::app
