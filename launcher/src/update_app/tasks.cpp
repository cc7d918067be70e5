/*
 * Does the updater's slow work on the runtime's workers and turns its outcome into the statuses
 * the screen understands. The plain functions map library errors to a status and log the
 * unexpected ones; the spawn functions wrap them, or the replacement, in a task. All three tasks
 * go through one helper, which sends a single status and then asks for a frame. Nothing here
 * touches the screen's state directly: the channel, the context and the shared progress bar are
 * the only links.
 */
#include "update_app/tasks.hpp"

#include "update_app/app.hpp"

#include "logs/logs.hpp"
#include "runtime/cancelled.hpp"
#include "utils/connect_error.hpp"
#include "utils/quote_debug.hpp"

namespace launcher::update_app {

namespace {

constexpr shared::logs::Target kLog{"launcher::update_app::app"};

// Used to keep a cancelled request out of the error log, since it is no failure.
bool is_cancelled(const shared::Error& error) { return error.is(shared::runtime::RuntimeError::Cancelled); }

// Runs `work` on the runtime and sends its one status, unless the runtime is shutting down (the
// screen is going away with it).
template <class T, class Work>
void spawn_sending(shared::runtime::Runtime& runtime, shared::runtime::Sender<T> sender, tasks::GuiContext context, Work work) {
    // The task owns everything it uses, so the caller's arguments may go away. It is mutable so
    // that `work` can move its own captures out, as the replacement does with the archive.
    runtime.spawn([sender = std::move(sender), context = std::move(context), work = std::move(work)](shared::runtime::TaskContext task) mutable {
        T status = work(task.stop_token());
        if (task.stop_requested()) return;
        sender.send(std::move(status));
        // Asked for after sending, so that the frame it causes finds the status in the channel.
        context.request_repaint();
    });
}

}  // namespace

UpdateStatus check_for_update(const self_update::UpdateEndpoints& endpoints, std::string_view build_id, const std::stop_token& token,
                              bool after_update) {
    const shared::Result<std::string> newest = self_update::fetch_new_version(endpoints, token);
    // Stops an endless update loop. If this copy was just installed as build A while the service
    // names build B, downloading again could bring A once more, so the launcher carries on with
    // what it has.
    if (newest.ok() && *newest != build_id && after_update) {
        kLog.error("The update service publishes build {} but the update just installed is build {}: not updating again",
                   shared::utils::quote_excerpt(*newest), build_id);
        return UpdateStatus::UpToDate;
    }
    // Builds are compared for equality only, not by age: a service that goes back to an earlier
    // build also leads to a download.
    if (newest.ok()) return *newest == build_id ? UpdateStatus::UpToDate : UpdateStatus::NeedDownloading;
    // A failed connection gets its own message on the screen and is not logged as an error.
    if (shared::utils::is_connect_error(newest.error())) return UpdateStatus::NoConnection;
    if (!is_cancelled(newest.error())) kLog.error("Error checking for updates:\n{}", newest.error().full_description());
    // A cancelled check ends here too; when the runtime is stopping, `spawn_sending` drops this
    // status.
    return UpdateStatus::ErrorChecking;
}

DownloadStatus download_update(const self_update::UpdateEndpoints& endpoints,
                               shared::progress::ProgressBar<lang::LangMessage>& progress, const std::stop_token& token) {
    shared::Result<std::string> archive = self_update::download_new_launcher(endpoints, progress, token);
    // Moves the bytes rather than copying the whole archive.
    if (archive.ok()) return DownloadStatus::ready(std::move(archive).value());
    if (shared::utils::is_connect_error(archive.error())) return DownloadStatus::NoConnection;
    if (!is_cancelled(archive.error())) kLog.error("Unknown error downloading update:\n{}", archive.error().full_description());
    return DownloadStatus::Failed;
}

void spawn_check_task(shared::runtime::Runtime& runtime, self_update::UpdateEndpoints endpoints, std::string build_id, bool after_update,
                      shared::runtime::Sender<UpdateStatus> sender, tasks::GuiContext context) {
    spawn_sending(runtime, std::move(sender), std::move(context),
                  [endpoints = std::move(endpoints), build_id = std::move(build_id), after_update](const std::stop_token& token) {
                      return check_for_update(endpoints, build_id, token, after_update);
                  });
}

void spawn_download_task(shared::runtime::Runtime& runtime, self_update::UpdateEndpoints endpoints, self_update::ReplaceOptions replace,
                         std::shared_ptr<tasks::GuiProgressBar> progress, shared::runtime::Sender<DownloadStatus> sender,
                         tasks::GuiContext context) {
    spawn_sending(runtime, std::move(sender), std::move(context),
                  [endpoints = std::move(endpoints), replace = std::move(replace), progress = std::move(progress)](const std::stop_token& token) {
                      // Asked before downloading, so that a user whose installed copy cannot be
                      // replaced learns it at once instead of after the whole transfer.
                      if (const auto replaceable = self_update::check_replaceable(replace); !replaceable) {
                          return DownloadStatus(report_replace_failure(replaceable.error()));
                      }
                      // The captured shared pointer keeps the bar alive for as long as the
                      // download reports to it.
                      return download_update(endpoints, *progress, token);
                  });
}

void spawn_replace_task(shared::runtime::Runtime& runtime, std::string archive, std::vector<std::string> arguments,
                        self_update::ReplaceOptions options, shared::runtime::Sender<shared::Status> sender, tasks::GuiContext context) {
    // The replacement's outcome is sent unclassified; `UpdateApp` sorts and logs a failure when it
    // receives it.
    spawn_sending(runtime, std::move(sender), std::move(context),
                  [archive = std::move(archive), arguments = std::move(arguments), options = std::move(options)](const std::stop_token& token) mutable {
                      // Handed on, so that the replacement can release it once unpacked.
                      return self_update::replace_launcher(std::move(archive), arguments, options, token);
                  });
}

}  // namespace launcher::update_app
