#pragma once

// Small pieces of the window shell that the screens share.

#include <optional>
#include <string>
#include <string_view>

#include <imgui.h>
#include <imgui_internal.h>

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

inline constexpr float kBigButtonHeight = 50.0F;

// A button as wide as the space left on the line and 50 points high, its text 20 points high;
// true when it was clicked. A disabled one is greyed and cannot be clicked.
bool big_button_clicked(std::string_view text, bool enabled = true);

// A link: `text` in the link colour, underlined under the pointer, broken into lines no wider than
// `wrap_width` when that is positive (for_each_link_line: after the last "/", "?", "&" or "=" that
// fits); a click opens `url` with the system's handler (http and https links only). True when
// clicked.
bool hyperlink(std::string_view text, std::string_view url, float wrap_width = 0.0F);

// What a status colour shows over `background`: the stored colour plus the background times
// (1 - alpha), opaque.
ImVec4 shown_over(app::LabelColour colour, const ImVec4& background);

// A label in a status colour, as it shows over the window's background, broken into lines where it
// is wider than the space it is drawn in.
void status_label(std::string_view text, app::LabelColour colour);

// A drop-down box whose shown text is `shown` followed by `status`, in a status colour when one is
// given (as it shows over the window's background, outlined where hard to read on the box) and in
// the theme's text colour otherwise, drawn smaller (down to three quarters of the font's size)
// where it is longer than the box, and past that with `shown` shortened by an ellipsis, so that
// `status` shows whole; the box and its arrow keep the theme's colours. As BeginCombo.
bool begin_status_combo(const char* id, std::string_view shown, const std::optional<app::LabelColour>& colour,
                        std::string_view status = {});

// A drop-down box whose shown text the caller draws: BeginCombo with `placeholder` as its text
// (blanks keep room for what the caller draws), and where to draw: the draw list of the window the
// box is in (BeginCombo makes its list the current window when it opens) and the box's frame.
struct ComboBox {
    bool open = false;
    ImDrawList* draw_list = nullptr;
    ImRect frame;  // the box without its arrow
};
ComboBox begin_combo_drawing_its_text(const char* id, const char* placeholder);

// The main window's floating windows: sized to their contents, never collapsed.
inline constexpr ImGuiWindowFlags kFloatingWindowFlags = ImGuiWindowFlags_AlwaysAutoResize | ImGuiWindowFlags_NoCollapse;

// Places the next floating window (call before its Begin): it appears in the middle of the main
// window at the size its contents have then (whether it is new or shown again), is never narrower
// than its title (a window sized to its contents fits only those) nor larger than the main window,
// and stays wholly inside the main window whenever its size changes (a language switch, a row
// more) or it is dragged towards an edge.
void place_floating_window(const std::string& title);

// The largest a floating window can be: the main window less the toolkit's margin along its edges
// (the toolkit fits no window to its contents past it).
ImVec2 floating_window_max_size();
// The widest the contents of a floating window can be: that less the window's padding.
float floating_content_width();

// The launcher's look: the toolkit's dark style, with windows and drop-down lists opaque, so no
// text below them shows through.
void use_launcher_style(ImGuiStyle& style);

// Whether the toolkit's style is a dark one: its window background is darker than mid-grey. The
// status labels take their colours by it.
bool is_dark_theme(const ImGuiStyle& style);

}  // namespace launcher::gui
