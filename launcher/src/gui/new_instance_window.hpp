#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "app/new_instance_state.hpp"
#include "config/lang.hpp"
#include "config/runtime_config.hpp"

namespace launcher::gui {

// The form's widgets drawn with the toolkit into the current panel. Each combo box has the id it
// is given, and its entries ids of their own, so equal texts never share a widget.
class ToolkitWidgets : public app::NewInstanceWidgets {
public:
    std::optional<std::string> text_edit_row(std::string_view id, std::string_view label, const std::string& text) override;
    std::optional<std::size_t> combo_row(std::string_view id, std::string_view label, std::string_view shown,
                                         std::span<const std::string> entries) override;
    void label(std::string_view text) override;
    bool button(std::string_view text) override;
    void same_line() override;
};

// The new-instance window while the state says it is open: a floating window titled "New
// instance" (in the language) with the state's contents; its close control only closes it.
// Call after NewInstanceState::poll_metadata_tasks in the frame.
void render_new_instance_window(app::NewInstanceState& state, config::Lang lang, const app::TakenNames& taken,
                                const config::Config& config);

// The same contents drawn with `widgets` (the toolkit's, or a test's that wraps them).
void render_new_instance_window(app::NewInstanceState& state, app::NewInstanceWidgets& widgets, config::Lang lang,
                                const app::TakenNames& taken, const config::Config& config);

}  // namespace launcher::gui
