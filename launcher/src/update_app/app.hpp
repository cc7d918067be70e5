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
#include "self_update/replace_launcher.hpp"
#include "self_update/update_service.hpp"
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
// nothing else, so a user can always go on after an error but not while checking, downloading or
// launching the new copy (`Ready`: the replacement runs until it fails or the new copy takes over).
UpdateView update_view(UpdateStatus status, DownloadStatus::Kind download);

// How a failed replacement is shown: an update that holds no usable launcher, a new copy that did
// not start or an installed copy among the player's files is `Failed`; otherwise refused permission (EPERM, EACCES), a read-only file system
// (EROFS) or a move across file systems (EXDEV) is `ReadOnly`, anything else `Failed`.
DownloadStatus::Kind classify_replace_failure(const shared::Error& error);

// classify_replace_failure, and a `Failed` one logged with its causes ("Error replacing launcher").
DownloadStatus::Kind report_replace_failure(const shared::Error& error);

// Where the updater asks and how it restarts.
struct UpdaterSetup {
    self_update::UpdateEndpoints endpoints;
    std::string build_id;
    std::vector<std::string> restart_arguments;  // the command line after the program itself
    bool after_update = false;                   // a self-update started this copy: no update again
    self_update::ReplaceOptions replace;

    // This build's update address, identifier and replacement settings (with the data
    // directory's lock, when the launcher holds one).
    static UpdaterSetup for_this_build(std::vector<std::string> restart_arguments, bool after_update, const utils::DataDirLock* data_dir_lock);
};

// The updater screen's state: it checks for a newer build on its own runtime, downloads it when
// there is one, and replaces the installed copy there, the new copy running with the same
// arguments; the window draws on meanwhile. The window asks `show()` after each frame (false: go
// on to the main window) and `handed_over()` (true: the new copy has taken over, this process
// ends).
class UpdateApp {
public:
    // Starts the updater's runtime and the update check.
    UpdateApp(tasks::GuiContext context, config::Lang lang, UpdaterSetup setup);

    // The frame's work before drawing: the end of the replacement, when it has ended, and at most
    // one message from the check or the download (the archive starts the replacement at once).
    // Returns what to draw: `Launching` from the frame that receives the archive until the
    // replacement fails.
    UpdateView frame();

    // The proceed button.
    void proceed() { show_ = false; }

    bool show() const { return show_; }
    bool handed_over() const { return handed_over_; }
    config::Lang lang() const { return lang_; }
    const tasks::GuiProgressBar& progress_bar() const { return *progress_bar_; }
    UpdateStatus status() const { return status_; }
    DownloadStatus::Kind download_status() const { return download_status_.kind(); }

private:
    using StatusChannel = std::pair<shared::runtime::Sender<UpdateStatus>, shared::runtime::Receiver<UpdateStatus>>;
    UpdateApp(tasks::GuiContext context, config::Lang lang, UpdaterSetup setup, StatusChannel channel);

    void start_download();
    void start_replacement();
    void take_replacement_end();

    tasks::GuiContext context_;
    UpdaterSetup setup_;
    shared::runtime::Receiver<UpdateStatus> status_receiver_;
    std::optional<shared::runtime::Receiver<DownloadStatus>> download_receiver_;
    std::optional<shared::runtime::Receiver<shared::Status>> replacement_receiver_;
    DownloadStatus download_status_ = DownloadStatus::Downloading;
    std::shared_ptr<tasks::GuiProgressBar> progress_bar_;
    config::Lang lang_;
    bool show_ = true;
    bool handed_over_ = false;
    UpdateStatus status_ = UpdateStatus::Checking;
    // Declared last, so destroyed first: its tasks are cancelled and joined before the rest goes.
    std::unique_ptr<shared::runtime::Runtime> runtime_;
};

}  // namespace launcher::update_app
