#pragma once

// Small pieces of the window shell that the screens share.

#include <string>
#include <string_view>

#include <imgui.h>

#include "app/label_colour.hpp"
#include "config/lang.hpp"
#include "lang/lang_message.hpp"

namespace launcher::gui {

// Everything drawn while it lives is shown in the toolkit's disabled look and cannot be clicked,
// when `disabled` is true.
class DisabledRegion {
public:
    explicit DisabledRegion(bool disabled);
    ~DisabledRegion();
    DisabledRegion(const DisabledRegion&) = delete;
    DisabledRegion& operator=(const DisabledRegion&) = delete;

private:
    bool disabled_;
};

enum class TextFieldKind { Plain, Masked };

// A single-line text field that edits `text`; a masked one shows its characters as "*". `id` is
// the toolkit identity (a "##name" shows no label). Returns whether the text changed.
bool text_field(const char* id, std::string& text, TextFieldKind kind = TextFieldKind::Plain);

// A label whose text is drawn `size` points high.
void sized_label(std::string_view text, float size);

// A button of `size` points whose label is drawn `label_size` points high, centred; true when
// clicked. `id` is its toolkit identity.
bool sized_button(const char* id, ImVec2 size, std::string_view label, float label_size);

// A floating window's title in the language, with an identity ("###id") that does not change with
// it, so a language switch keeps the window where it is.
std::string window_title(const lang::LangMessage& title, config::Lang lang, std::string_view id);

// A button as wide as the space left on the line and 50 points high, its text 20 points high;
// true when it was clicked. A disabled one is greyed and cannot be clicked.
bool big_button_clicked(std::string_view text, bool enabled = true);

// A link: `text` in the link colour, underlined under the pointer; a click opens `url` with the
// system's handler (http and https links only). True when clicked.
bool hyperlink(std::string_view text, std::string_view url);

ImVec4 to_imvec4(app::LabelColour colour);

// Whether the toolkit's style is a dark one: its window background is darker than mid-grey. The
// status labels take their colours by it.
bool is_dark_theme(const ImGuiStyle& style);

}  // namespace launcher::gui
