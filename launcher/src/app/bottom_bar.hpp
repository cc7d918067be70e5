#pragma once

// What the bottom bar's buttons and choices do to the main window.

#include "app/launcher_app.hpp"
#include "config/lang.hpp"

namespace launcher::app {

// "📂": the launcher directory (created when missing) with the system's handler. A failure is
// ignored.
void open_launcher_folder(const LauncherApp& app);

// The language picked in the bar's choice: saved only when it differs from the configured one.
void choose_language(LauncherApp& app, config::Lang picked);

// The launcher settings window's checkbox: saved in the frame it changes.
void set_hide_launcher_after_launch(LauncherApp& app, bool hide);

// "Sync instance": enabled while no synchronisation is there, its window is closed and the selected
// instance's metadata is cached. On a synchronised instance it opens the synchronisation window
// (where the files can be overwritten); otherwise it synchronises.
bool sync_button_enabled(const LauncherApp& app);
void press_sync_button(LauncherApp& app);

// "🔄": the selected instance's account is evaluated again (validated anew, also when its
// validation already ended in this run: AuthState::refresh_account), the instance list fetched anew (the
// status back to Fetching), and the metadata cache emptied. The metadata fetch starts when the new
// list arrives; running metadata, Java and synchronisation tasks are left alone.
void refresh(LauncherApp& app);

}  // namespace launcher::app
