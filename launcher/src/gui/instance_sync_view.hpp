#pragma once

#include "app/instance_sync_state.hpp"
#include "app/metadata_state.hpp"
#include "config/runtime_config.hpp"
#include "tasks/gui_context.hpp"
#include "runtime/runtime.hpp"

namespace launcher::gui {

// The synchronisation section, once per frame in the current panel: the selected instance's
// status label (coloured for a dark or a light theme, see is_dark_theme), then the section's
// windows (render_sync_window).
void render_sync_section(app::InstanceSyncState& state, const app::MetadataState& metadata, const config::Config& config,
                         shared::runtime::Runtime& runtime, const tasks::GuiContext& gui_context, bool dark_theme);

// The "Sync instance" window while it is open (the force-overwrite choice, its warning and the
// button), and the progress window with "Cancel download" while a synchronisation is there.
void render_sync_window(app::InstanceSyncState& state, const app::MetadataState& metadata, const config::Config& config,
                        shared::runtime::Runtime& runtime, const tasks::GuiContext& gui_context);

}  // namespace launcher::gui
