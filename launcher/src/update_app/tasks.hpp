#pragma once

// The update check and the update download as the updater runs them: each ends with one status,
// logs what the user cannot be told, and sends the status to the screen.

#include <memory>
#include <stop_token>
#include <string_view>

#include "tasks/progress_bar.hpp"
#include "tasks/gui_context.hpp"
#include "launcher/update.hpp"
#include "runtime/channel.hpp"
#include "runtime/runtime.hpp"
#include "update_app/status.hpp"

namespace launcher::update_app {

// Compares the newest build's identifier with `build_id` byte for byte; any other text, the empty
// one included, is an update. No connection is not logged; other failures are. In a copy that a
// self-update has just started (`after_update`) a difference is a publishing mistake: it is logged
// as an error and counts as up to date, so the launcher never updates itself in a loop.
UpdateStatus check_for_update(const launcher::UpdateEndpoints& endpoints, std::string_view build_id, const std::stop_token& token,
                              bool after_update = false);

// Downloads the archive; failures other than no connection are logged.
DownloadStatus download_update(const launcher::UpdateEndpoints& endpoints,
                               shared::progress::ProgressBar<lang::LangMessage>& progress, const std::stop_token& token);

// Start the tasks on `runtime`: each sends its one status (dropped when the screen is gone) and then
// asks for a repaint.
void spawn_check_task(shared::runtime::Runtime& runtime, launcher::UpdateEndpoints endpoints, std::string build_id, bool after_update,
                      shared::runtime::Sender<UpdateStatus> sender, tasks::GuiContext context);
void spawn_download_task(shared::runtime::Runtime& runtime, launcher::UpdateEndpoints endpoints,
                         std::shared_ptr<tasks::GuiProgressBar> progress, shared::runtime::Sender<DownloadStatus> sender,
                         tasks::GuiContext context);

}  // namespace launcher::update_app
