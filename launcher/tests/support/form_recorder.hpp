#pragma once

// Draws the new-instance form without the toolkit: each widget becomes one line of text, and the
// user's input for the frame is given beforehand (a typed name, an entry picked by its text, a
// button clicked by its text).

#include <algorithm>
#include <map>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "app/new_instance_state.hpp"

namespace test_support {

struct FormInput {
    std::optional<std::string> name;          // typed into the name field
    std::map<std::string, std::string> picks;  // combo box id -> text of the entry picked
    std::set<std::string> clicks;              // texts of the buttons clicked
};

// Lines: "Label: [text]" for the text edit, "Label: <shown> {entry | entry}" for a combo box
// (showing, as the toolkit's does, what it showed before a pick in the same frame), "(Text)" for
// a button, a label's text as it is.
class FormRecorder : public launcher::app::NewInstanceWidgets {
public:
    explicit FormRecorder(FormInput input = {}) : input_(std::move(input)) {}

    std::vector<std::string> lines;
    std::vector<std::string> combo_ids;

    std::optional<std::string> text_edit_row(std::string_view, std::string_view label, const std::string& text) override {
        lines.push_back(std::string(label) + ": [" + input_.name.value_or(text) + "]");  // the field shows what was typed
        return input_.name;
    }
    std::optional<std::size_t> combo_row(std::string_view id, std::string_view label, std::string_view shown,
                                         std::span<const std::string> entries) override {
        std::string line = std::string(label) + ": <" + std::string(shown) + "> {";
        for (std::size_t i = 0; i < entries.size(); ++i) line += (i > 0 ? " | " : "") + entries[i];
        lines.push_back(line + "}");
        combo_ids.emplace_back(id);
        const auto pick = input_.picks.find(std::string(id));
        if (pick == input_.picks.end()) return std::nullopt;
        const auto found = std::find(entries.begin(), entries.end(), pick->second);
        if (found == entries.end()) return std::nullopt;
        return static_cast<std::size_t>(found - entries.begin());
    }
    void label(std::string_view text) override { lines.emplace_back(text); }
    bool button(std::string_view text) override {
        lines.push_back("(" + std::string(text) + ")");
        return input_.clicks.contains(std::string(text));
    }
    void same_line() override {}

private:
    FormInput input_;
};

}  // namespace test_support
