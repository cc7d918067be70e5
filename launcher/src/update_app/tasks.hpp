#pragma once

// The update check, the update download and the replacement as the updater runs them: each ends
// with one status, logs what the user cannot be told, and sends the status to the screen.

#include <memory>
#include <stop_token>
#include <string>
#include <string_view>
#include <vector>

#include "tasks/progress_bar.hpp"
#include "tasks/gui_context.hpp"
#include "self_update/replace_launcher.hpp"
#include "self_update/update_service.hpp"
#include "runtime/channel.hpp"
#include "runtime/runtime.hpp"
#include "update_app/status.hpp"

namespace launcher::update_app {

// Compares the newest build's identifier with `build_id` byte for byte; any other text, the empty
// one included, is an update. No connection is not logged; other failures are. In a copy that a
// self-update has just started (`after_update`) a difference is a publishing mistake: it is logged
// as an error and counts as up to date, so the launcher never updates itself in a loop.
UpdateStatus check_for_update(const self_update::UpdateEndpoints& endpoints, std::string_view build_id, const std::stop_token& token,
                              bool after_update = false);

// Downloads the archive; failures other than no connection are logged.
DownloadStatus download_update(const self_update::UpdateEndpoints& endpoints,
                               shared::progress::ProgressBar<lang::LangMessage>& progress, const std::stop_token& token);

// Start the tasks on `runtime`: each sends its one status (dropped when the screen is gone) and then
// asks for a repaint. The download task downloads nothing where the installed copy cannot be
// replaced (self_update::check_replaceable): the refusal is reported as a failed replacement.
void spawn_check_task(shared::runtime::Runtime& runtime, self_update::UpdateEndpoints endpoints, std::string build_id, bool after_update,
                      shared::runtime::Sender<UpdateStatus> sender, tasks::GuiContext context);
void spawn_download_task(shared::runtime::Runtime& runtime, self_update::UpdateEndpoints endpoints, self_update::ReplaceOptions replace,
                         std::shared_ptr<tasks::GuiProgressBar> progress, shared::runtime::Sender<DownloadStatus> sender,
                         tasks::GuiContext context);
// Replaces the installed copy with `archive` (self_update::replace_launcher) off the window's
// thread, so that the window draws on while the new copy starts; sends how it ended.
void spawn_replace_task(shared::runtime::Runtime& runtime, std::string archive, std::vector<std::string> arguments,
                        self_update::ReplaceOptions options, shared::runtime::Sender<shared::Status> sender, tasks::GuiContext context);

}  // namespace launcher::update_app
