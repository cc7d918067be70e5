#pragma once

#include <imgui.h>

#include "app/instance_sync_state.hpp"
#include "app/metadata_state.hpp"
#include "config/runtime_config.hpp"
#include "gui/gui_context.hpp"
#include "runtime/runtime.hpp"

namespace launcher::gui {

// Whether the toolkit's style is a dark one: its window background is darker than mid-grey.
bool is_dark_theme(const ImGuiStyle& style);

// The synchronisation section, once per frame in the current panel: the selected instance's
// status label, then the section's windows (render_sync_window).
void render_sync_section(app::InstanceSyncState& state, const app::MetadataState& metadata, const config::Config& config,
                         shared::runtime::Runtime& runtime, const GuiContext& gui_context);

// The "Sync instance" window while it is open (the force-overwrite choice, its warning and the
// button), and the progress window with "Cancel download" while a synchronisation is there.
void render_sync_window(app::InstanceSyncState& state, const app::MetadataState& metadata, const config::Config& config,
                        shared::runtime::Runtime& runtime, const GuiContext& gui_context);

}  // namespace launcher::gui
