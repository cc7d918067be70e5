/*
 * Draws the main window's central area from the app's state and works out how tall that area can
 * get. The order within a frame matters: results are taken into the state between the sections,
 * and the launch section is drawn last, from facts read after the other sections had their chance
 * to change things. The measuring function repeats the same layout as a list of heights, so a row
 * added to the drawing needs a matching entry there.
 */
#include "gui/main_window_view.hpp"

#include <algorithm>
#include <array>
#include <optional>
#include <string>
#include <vector>

#include <imgui.h>

#include "gui/accounts_view.hpp"
#include "gui/instance_row_view.hpp"
#include "gui/instance_sync_view.hpp"
#include "gui/launch_view.hpp"
#include "gui/widgets.hpp"

namespace launcher::gui {

void render_main_window(app::LauncherApp& app, bool dark_theme) {
    app.take_manifest_result();
    app.take_created_instance();
    render_instance_row(app, dark_theme);
    app.auth_state.update(*app.runtime, app.config);

    ImGui::BeginGroup();
    render_sync_section(app.instance_sync_state, app.metadata_state, app.config, *app.runtime, app.gui_context(), dark_theme);
    ImGui::EndGroup();

    const app::SharedMetadata metadata = app.metadata_state.get_version_metadata(app.config);
    // With no metadata, or metadata without its extra part, no backend is prescribed and the
    // accounts section receives nullopt.
    const std::optional<app::AuthBackend> prescribed = metadata && metadata->extra ? metadata->extra->auth_backend : std::nullopt;
    render_accounts_section(app.auth_state, app.config, *app.runtime, prescribed, dark_theme);

    app.take_selected_results();

    // Read this late because a click in the sections above, or a result just taken, may have
    // changed what the facts are gathered from.
    const app::LaunchFacts facts =
        app::read_launch_facts(app.config, app.instance_storage, app.manifest_state, app.metadata_state, app.instance_sync_state,
                               app.java_state, app.auth_state.storage(), app.auth_state.status());
    app::StateLaunchActions actions(*app.runtime, app.config, app.gui_context(), app.instance_sync_state, app.java_state);
    ImGui::BeginGroup();
    render_launch_section(app.launch_state, facts, actions, app.java_state, app.config, *app.runtime, dark_theme);
    ImGui::EndGroup();
}

namespace {

// The height of the longest of `messages` as a status label `width` points wide.
float tallest_label(const std::vector<lang::LangMessage>& messages, config::Lang lang, float width) {
    // An empty list gives 0, though its row's spacing still counts in the total below.
    float tallest = 0;
    for (const lang::LangMessage& message : messages) {
        const std::string text = message.to_string(lang);
        // The false keeps any text after "##" in the measure instead of treating it as a hidden
        // id.
        tallest = std::max(tallest, ImGui::CalcTextSize(text.c_str(), nullptr, false, width).y);
    }
    return tallest;
}

}  // namespace

float tallest_main_window_content(const app::LauncherApp& app, float width) {
    const float row = ImGui::GetFrameHeight();
    const float line = ImGui::GetTextLineHeight();
    const config::Lang lang = app.config.lang;
    const float sync_label = tallest_label(app::sync_label_messages(), lang, width);
    const float java_line = tallest_label(app::java_status_lines(app.metadata_state.get_version_metadata(app.config)), lang, width);
    const std::array heights{row, sync_label, kBigButtonHeight, java_line, kBigButtonHeight, line, row};
    // Seven rows have six gaps between them: at a spacing of 8 points that adds 48.
    float total = ImGui::GetStyle().ItemSpacing.y * static_cast<float>(heights.size() - 1);
    for (const float height : heights) total += height;
    return total;
}

}  // namespace launcher::gui
