/*
 * Drives the updater screen as a state machine that the window polls once per frame. Check,
 * download and replacement run one after another as tasks on the updater's own runtime, each
 * reporting back through its own channel. A channel's receiver exists only from the moment its
 * step starts, so the receivers also record how far the update has come. The frame's thread alone
 * changes the statuses, and the view is computed from them.
 */
#include "update_app/app.hpp"

#include <cerrno>

#include "build_settings.hpp"
#include "self_update/own_files.hpp"
#include "self_update/replace_launcher.hpp"
#include "logs/logs.hpp"
#include "update_app/tasks.hpp"

namespace launcher::update_app {

namespace {

constexpr shared::logs::Target kLog{"launcher::update_app::app"};
constexpr std::uint64_t kMebibyte = 1048576;

using lang::LangMessage;

UpdateView failure(LangMessage message) { return {.label = message, .progress_bar = false, .proceed_button = true}; }

}  // namespace

// The download kind matters only under `NeedDownloading`; for the other statuses it is ignored,
// since it holds its initial `Downloading` until a download reports.
UpdateView update_view(UpdateStatus status, DownloadStatus::Kind download) {
    switch (status) {
        case UpdateStatus::Checking: return {.label = LangMessage::CheckingForUpdates};
        // Nothing to draw: `frame()` drops the show flag when this status arrives.
        case UpdateStatus::UpToDate: return {};
        case UpdateStatus::ErrorChecking: return failure(LangMessage::ErrorCheckingForUpdates);
        case UpdateStatus::NoConnection: return failure(LangMessage::NoConnectionToUpdateServer);
        case UpdateStatus::NeedDownloading: break;
    }
    switch (download) {
        case DownloadStatus::Downloading: return {.progress_bar = true};
        case DownloadStatus::Ready: return {.label = LangMessage::Launching};
        case DownloadStatus::Failed: return failure(LangMessage::ErrorDownloadingUpdate);
        case DownloadStatus::NoConnection: return failure(LangMessage::NoConnectionToUpdateServer);
        case DownloadStatus::ReadOnly: return failure(LangMessage::ErrorReadOnly);
    }
    return {};
}

DownloadStatus::Kind classify_replace_failure(const shared::Error& error) {
    // A new copy that cannot serve or start says nothing about where the launcher is installed,
    // whatever error lies beneath (exec refuses a file without execute permission with EACCES).
    if (error.is(self_update::ReplaceError::UnusableUpdate) || error.is(self_update::ReplaceError::StartFailed) ||
        error.is(self_update::OwnFilesError::ForeignEntry)) {
        return DownloadStatus::Failed;
    }
    const std::optional<std::error_code> code = error.system_code();
    // The errno constants below have their meaning only in the generic category; the same number
    // in another category could be a different error.
    if (!code || code->category() != std::generic_category()) return DownloadStatus::Failed;
    switch (code->value()) {
        case EPERM:
        case EACCES:
        case EROFS:
        case EXDEV:
            return DownloadStatus::ReadOnly;
        default:
            return DownloadStatus::Failed;
    }
}

DownloadStatus::Kind report_replace_failure(const shared::Error& error) {
    const DownloadStatus::Kind kind = classify_replace_failure(error);
    // `ReadOnly` is not logged, as the screen already tells the user the cause.
    if (kind == DownloadStatus::Failed) kLog.error("Error replacing launcher:\n{}", error.full_description());
    return kind;
}

UpdaterSetup UpdaterSetup::for_this_build(std::vector<std::string> restart_arguments, bool after_update,
                                          const utils::DataDirLock* data_dir_lock) {
    return {.endpoints = self_update::update_endpoints(),
            .build_id = std::string(build_settings::build_id),
            .restart_arguments = std::move(restart_arguments),
            .after_update = after_update,
            .replace = self_update::ReplaceOptions::for_this_build(data_dir_lock)};
}

// The channel is made before delegating so that its two ends can part: the receiver becomes a
// member and the sender goes to the check task.
UpdateApp::UpdateApp(tasks::GuiContext context, config::Lang lang, UpdaterSetup setup)
    : UpdateApp(std::move(context), lang, std::move(setup), shared::runtime::channel<UpdateStatus>()) {}

UpdateApp::UpdateApp(tasks::GuiContext context, config::Lang lang, UpdaterSetup setup, StatusChannel channel)
    : context_(std::move(context)),
      setup_(std::move(setup)),
      status_receiver_(std::move(channel.second)),
      progress_bar_(std::make_shared<tasks::GuiProgressBar>(context_)),
      lang_(lang),
      runtime_(std::make_unique<shared::runtime::Runtime>("updater")) {
    // Started in the body, once the members exist. Endpoints are copied because the download needs
    // them again.
    spawn_check_task(*runtime_, setup_.endpoints, setup_.build_id, setup_.after_update, std::move(channel.first), context_);
    progress_bar_->set_unit({"MB", kMebibyte});
}

UpdateView UpdateApp::frame() {
    // Comes first so that a replacement that failed shows its error and the proceed button in this
    // very frame.
    take_replacement_end();
    // The check sends a single status, so its channel is not read again once a download has begun.
    if (!download_receiver_) {
        if (std::optional<UpdateStatus> received = status_receiver_.try_recv()) {
            // Only this result leaves the screen by itself; after an error it stays until
            // `proceed()`.
            if (*received == UpdateStatus::UpToDate) show_ = false;
            if (*received == UpdateStatus::NeedDownloading) start_download();
            status_ = *received;
        }
    } else if (std::optional<DownloadStatus> received = download_receiver_->try_recv()) {
        download_status_ = std::move(*received);
        // Taking the archive leaves the kind at `Ready`, so the view returned below already says
        // `Launching`.
        if (download_status_.kind() == DownloadStatus::Ready) start_replacement();
    }
    return update_view(status_, download_status_.kind());
}

void UpdateApp::start_download() {
    auto [sender, receiver] = shared::runtime::channel<DownloadStatus>();
    download_receiver_.emplace(std::move(receiver));
    // The replacement options are copied: the download task checks with them first, and
    // `start_replacement()` uses them later.
    spawn_download_task(*runtime_, setup_.endpoints, setup_.replace, progress_bar_, std::move(sender), context_);
}

void UpdateApp::start_replacement() {
    auto [sender, receiver] = shared::runtime::channel<shared::Status>();
    replacement_receiver_.emplace(std::move(receiver));
    // Moves the archive out of the status, so this may run only once for each `Ready` received.
    spawn_replace_task(*runtime_, download_status_.take_archive(), setup_.restart_arguments, setup_.replace, std::move(sender), context_);
}

void UpdateApp::take_replacement_end() {
    if (!replacement_receiver_) return;
    std::optional<shared::Status> ended = replacement_receiver_->try_recv();
    if (!ended) return;
    // Dropping the receiver makes the end count once; later frames return at the top.
    replacement_receiver_.reset();
    if (ended->ok()) {
        // The download status stays `Ready`, so the screen keeps saying `Launching` until the
        // process ends.
        handed_over_ = true;
    } else {
        // Overwrites `Ready` with `Failed` or `ReadOnly`, which is what brings up the proceed
        // button.
        download_status_ = report_replace_failure(ended->error());
    }
}

}  // namespace launcher::update_app
