#pragma once

// The main window's handle on the synchronisation of an instance's files: the background task
// with its progress bar, the outcome of the last synchronisation, the status label of the
// selected instance and the two windows of the synchronisation section (drawn by
// gui::render_sync_section).

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "tasks/background_task.hpp"
#include "app/label_colour.hpp"
#include "app/metadata_state.hpp"
#include "tasks/progress_bar.hpp"
#include "config/runtime_config.hpp"
#include "error/result.hpp"
#include "tasks/gui_context.hpp"
#include "lang/lang_message.hpp"
#include "runtime/runtime.hpp"
#include "version/instance_storage.hpp"
#include "version/sync.hpp"
#include "version/version_manifest.hpp"

namespace launcher::app {

enum class InstanceSyncStatus : std::uint8_t {
    NotSynced = 0,     // not known to be in step
    Synced = 1,        // the files match the published description
    SyncError = 2,     // the last synchronisation failed
    NoConnection = 3,  // the last synchronisation could not reach a server
};

// What a synchronisation hands back: the record it synchronised (the instance, the manifest entry
// its documents were read for and whether they were verified against it) and how it went.
struct SyncResult {
    SharedMetadata metadata;
    shared::Status outcome;
};

struct StatusLabel {
    lang::LangMessage message;
    LabelColour colour;
    bool operator==(const StatusLabel&) const = default;
};

// The synchronisation section's label: by the metadata status (and whether a metadata fetch runs)
// and, once the metadata is loaded, by the synchronisation status; coloured for a dark or a light
// theme.
StatusLabel sync_status_label(MetadataStatus metadata, bool metadata_fetching, InstanceSyncStatus sync, bool dark_theme);

// Every message that label can show, each once (the window measures them all in every frame).
std::vector<lang::LangMessage> sync_label_messages();

// Changed on the main thread only; the task shares nothing with it but the progress bar.
class InstanceSyncState {
public:
    // The first bar exists from the start, empty; `setup` goes to every synchronisation.
    explicit InstanceSyncState(const tasks::GuiContext& gui_context, version::SyncSetup setup = {});

    InstanceSyncStatus status() const { return status_; }
    // A synchronisation runs, or its result waits to be taken.
    bool is_syncing() const { return task_.has_value(); }
    // The instance being synchronised (or whose result waits), if any.
    std::optional<std::string> syncing_instance() const { return task_ ? std::optional(task_instance_) : std::nullopt; }
    // A synchronisation has ended and its result waits to be taken.
    bool sync_finished() const { return task_ && task_->has_result(); }
    const std::shared_ptr<tasks::GuiProgressBar>& progress_bar() const { return progress_bar_; }
    // The last synchronisation succeeded on this very record, whose documents were not verified
    // (copies read after a failed fetch): its files are in step with them, though the instance
    // stays outdated until its published documents are synchronised.
    bool checked_unverified(const SharedMetadata& metadata) const { return metadata && metadata == checked_unverified_; }
    bool sync_window_open() const { return sync_window_open_; }
    void close_sync_window() { sync_window_open_ = false; }
    // The "Overwrite optional files" choice: kept while the program runs, never saved.
    bool force_overwrite() const { return force_overwrite_; }
    void set_force_overwrite(bool force_overwrite) { force_overwrite_ = force_overwrite; }

    // Starts synchronising the instance `version_metadata` describes, with a new progress bar; a
    // synchronisation still running is cancelled and its result never taken. The status and the
    // window stay as they are. The directories come from the configuration; when they cannot be
    // made, the task's result is that failure.
    void schedule_sync(shared::runtime::Runtime& runtime, SharedMetadata version_metadata, bool force_overwrite,
                       const config::Config& config, const tasks::GuiContext& gui_context);
    // "Cancel download", "Cancel launch", another instance selected: the task stops; its
    // (cancelled) result is still taken by update().
    void cancel();

    // Takes a finished synchronisation, once per frame, whatever instance is selected (or none):
    // the window closes. Success from verified documents marks the synchronised instance downloaded with the
    // entry they were read for (copies read after a failed fetch change nothing stored, but are
    // remembered as checked_unverified); it shows
    // Synced only when that entry is the one the instance list now holds as up to date (a
    // description published meanwhile leaves it not synced). A failure other than an unreachable
    // server is logged. The status changes only when that instance is still the selected one.
    void update(const config::Config& config, version::InstanceStorage& instances, shared::runtime::Runtime& runtime);

    // The synchronisation status a metadata result decided (MetadataUpdate::synced), if any.
    void apply_metadata_verdict(std::optional<bool> synced);
    // An instance was deleted.
    void reset_status() {
        status_ = InstanceSyncStatus::NotSynced;
        checked_unverified_ = nullptr;
    }
    // The instance `name` was deleted: a synchronisation started for it is dropped (cancelled, its
    // result never taken), so it neither recreates the folder nor marks the instance downloaded.
    void drop_task_for(const std::string& name);

    // The selected instance's label (sync_status_label).
    StatusLabel status_label(const MetadataState& metadata, bool dark_theme) const {
        return sync_status_label(metadata.status(), metadata.is_fetching(), status_, dark_theme);
    }

    // The bottom bar's "Sync instance": enabled while nothing runs, the selected instance's record
    // is cached and the window is closed. Pressed on a synchronised instance it opens the window
    // (the way to force an overwrite); otherwise it starts an ordinary synchronisation.
    bool sync_button_enabled(const MetadataState& metadata, const config::Config& config) const;
    void press_sync_button(shared::runtime::Runtime& runtime, const MetadataState& metadata, const config::Config& config,
                           const tasks::GuiContext& gui_context);

    // The window's "Sync instance" (enabled when the selected instance's record is cached):
    // synchronises with the force-overwrite choice and closes the window.
    void press_window_sync_button(shared::runtime::Runtime& runtime, SharedMetadata version_metadata,
                                  const config::Config& config, const tasks::GuiContext& gui_context);

private:
    version::SyncSetup setup_;
    std::optional<tasks::BackgroundTask<SyncResult>> task_;
    std::string task_instance_;  // the instance the task synchronises: a cancelled result names none
    std::shared_ptr<tasks::GuiProgressBar> progress_bar_;
    InstanceSyncStatus status_ = InstanceSyncStatus::NotSynced;
    SharedMetadata checked_unverified_;  // see checked_unverified()
    bool sync_window_open_ = false;
    bool force_overwrite_ = false;
};

}  // namespace launcher::app
