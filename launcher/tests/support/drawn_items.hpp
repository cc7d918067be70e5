#pragma once

// What the toolkit drew in a frame, item by item, for the window tests: every interactive item
// (one the toolkit gives an identity: buttons, check boxes, drop-down boxes and their entries,
// text fields, sliders, links, close controls) with its window, its identity, its label and its
// place. The recording also checks every frame: two interactive items of one window with one
// identity are one item to the toolkit (only the first of them can ever be clicked), so such a
// frame fails the test that drew it, naming the label.
//
// The texts the toolkit draws (labels, buttons' texts, list entries; not window titles) are
// recorded too, one a line, and every text that goes into a draw list with where it lies.
//
// The toolkit ships prebuilt without its test hooks, so the test program is linked with its
// `ImGui::ItemAdd`, `ImGuiWindow::GetID(const char*, const char*)`, text drawing functions
// (`RenderText`, `RenderTextWrapped`, `RenderTextClipped`) and the draw list's `AddText` wrapped
// (see the test CMakeLists): the wrappers tell the recording of the current context about each call.

#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include <imgui.h>
#include <imgui_internal.h>

namespace test_support {

struct DrawnItem {
    std::string window;  // the name of the window it belongs to
    ImGuiID id = 0;
    std::string label;  // the text its identity was made from ("+##accounts"); empty when unknown
    ImRect rect;        // where a click reaches it

    ImVec2 centre() const { return rect.GetCenter(); }
    // Whether `name` names it: its whole label, the text it shows (before "##") or the identity
    // after "##" ("+##accounts" answers to "+##accounts", "+" and "accounts").
    bool answers_to(std::string_view name) const;
};

// A text as it went into a draw list: every text the toolkit draws (labels, buttons, wrapped
// labels, window titles) and the texts a widget draws itself (links, status boxes, big buttons),
// with the rectangle it takes as laid out and the clip rectangle it was drawn under
// (support/drawn_texts.hpp searches them).
struct DrawnText {
    std::string window;  // the name of the window whose draw list it went into
    std::string text;
    ImRect rect;  // the whole text as laid out (all its lines)
    ImRect clip;  // the part of the screen the draw list shows
};

// Installed on one toolkit context for as long as it lives (the window tests' windows and the
// frames built without a display both install one).
class DrawnItems {
public:
    explicit DrawnItems(ImGuiContext* context);
    ~DrawnItems();
    DrawnItems(const DrawnItems&) = delete;
    DrawnItems& operator=(const DrawnItems&) = delete;

    // The recording of the current context, if it has one.
    static DrawnItems* current();

    // The interactive items of the last finished frame, in the order they were drawn.
    const std::vector<DrawnItem>& last_frame() const { return finished_; }

    // The one item of the last frame that answers to `name` (in the window `window` when given);
    // fails the test, listing what there was, when there is none or more than one.
    std::optional<DrawnItem> find(std::string_view name, std::string_view window = {}) const;
    // The close control of the window `window` (its full name, "Settings###settings").
    std::optional<DrawnItem> close_control(std::string_view window) const;
    // Whether the last frame drew an interactive item that answers to `name`.
    bool has(std::string_view name, std::string_view window = {}) const;

    // The texts of the last finished frame, and of the frame being drawn so far.
    const std::string& last_frame_texts() const { return finished_texts_; }
    const std::string& texts_so_far() const { return drawing_texts_; }
    // Where each text of the last finished frame lies, in the order they were drawn.
    const std::vector<DrawnText>& last_frame_placed_texts() const { return finished_placed_; }

    // Called by the wrappers.
    void item_added(const ImRect& rect, ImGuiID id, const ImRect* nav_rect);
    void id_made(ImGuiID id, const char* text, const char* text_end);
    void text_drawn(const char* text, const char* text_end);
    void text_placed(DrawnText text);

private:
    static void on_new_frame(ImGuiContext* context, ImGuiContextHook* hook);
    static void on_end_frame(ImGuiContext* context, ImGuiContextHook* hook);
    using Identity = std::pair<std::string, ImGuiID>;  // the window's name and the item's identity
    void check_identities();
    std::vector<const DrawnItem*> matching(std::string_view name, std::string_view window) const;

    ImGuiContext* context_;
    ImGuiID new_frame_hook_ = 0;
    ImGuiID end_frame_hook_ = 0;
    std::vector<DrawnItem> drawing_;
    std::vector<DrawnItem> finished_;
    std::string drawing_texts_;
    std::string finished_texts_;
    std::vector<DrawnText> drawing_placed_;
    std::vector<DrawnText> finished_placed_;
    std::unordered_map<ImGuiID, std::string> labels_;  // of the frame being drawn
    std::set<Identity> reported_;
};

}  // namespace test_support
