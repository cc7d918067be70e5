#pragma once

#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "tasks/progress_bar.hpp"
#include "config/lang.hpp"
#include "error/error.hpp"
#include "tasks/gui_context.hpp"
#include "lang/lang_message.hpp"
#include "launcher/replace_launcher.hpp"
#include "launcher/update.hpp"
#include "runtime/channel.hpp"
#include "runtime/runtime.hpp"
#include "update_app/status.hpp"

namespace launcher::update_app {

// What the updater screen shows in one frame, top to bottom, each item centred.
struct UpdateView {
    std::optional<lang::LangMessage> label;
    bool progress_bar = false;
    bool proceed_button = false;

    bool operator==(const UpdateView&) const = default;
};

// What the screen shows for a status pair. The proceed button comes with every failure and with
// nothing else, so a user can always go on after an error but not while checking or downloading.
UpdateView update_view(UpdateStatus status, DownloadStatus::Kind download);

// How a failed replacement is shown: an update that holds no usable launcher or a new copy that
// did not start is `Failed`; otherwise refused permission (EPERM, EACCES), a read-only file system
// (EROFS) or a move across file systems (EXDEV) is `ReadOnly`, anything else `Failed`.
DownloadStatus::Kind classify_replace_failure(const shared::Error& error);

// classify_replace_failure, and a `Failed` one logged with its causes ("Error replacing launcher").
DownloadStatus::Kind report_replace_failure(const shared::Error& error);

// Where the updater asks and how it restarts.
struct UpdaterSetup {
    launcher::UpdateEndpoints endpoints;
    std::string build_id;
    std::vector<std::string> restart_arguments;  // the command line after the program itself
    bool after_update = false;                   // a self-update started this copy: no update again
    launcher::ReplaceOptions replace;

    // This build's update address, identifier and replacement settings.
    static UpdaterSetup for_this_build(std::vector<std::string> restart_arguments, bool after_update,
                                       utils::DataDirLock* data_dir_lock);
};

// The updater screen's state: it checks for a newer build on its own runtime, downloads it when
// there is one, replaces the installed copy and restarts. The window asks `show()` after each
// frame; false means: go on to the main window.
class UpdateApp {
public:
    // Starts the updater's runtime and the update check.
    UpdateApp(tasks::GuiContext context, config::Lang lang, UpdaterSetup setup);

    // The frame's work before drawing: the replacement when the archive arrived in an earlier
    // frame (on success the process ends here), then at most one message from the tasks. Returns
    // what to draw; the frame that receives the archive shows `Launching`.
    UpdateView frame();

    // The proceed button.
    void proceed() { show_ = false; }

    bool show() const { return show_; }
    config::Lang lang() const { return lang_; }
    const tasks::GuiProgressBar& progress_bar() const { return *progress_bar_; }
    UpdateStatus status() const { return status_; }
    DownloadStatus::Kind download_status() const { return download_status_.kind(); }

private:
    using StatusChannel = std::pair<shared::runtime::Sender<UpdateStatus>, shared::runtime::Receiver<UpdateStatus>>;
    UpdateApp(tasks::GuiContext context, config::Lang lang, UpdaterSetup setup, StatusChannel channel);

    void start_download();
    void replace();

    tasks::GuiContext context_;
    UpdaterSetup setup_;
    shared::runtime::Receiver<UpdateStatus> status_receiver_;
    std::optional<shared::runtime::Receiver<DownloadStatus>> download_receiver_;
    DownloadStatus download_status_ = DownloadStatus::Downloading;
    std::shared_ptr<tasks::GuiProgressBar> progress_bar_;
    config::Lang lang_;
    bool show_ = true;
    UpdateStatus status_ = UpdateStatus::Checking;
    // Declared last, so destroyed first: its tasks are cancelled and joined before the rest goes.
    std::unique_ptr<shared::runtime::Runtime> runtime_;
};

}  // namespace launcher::update_app
