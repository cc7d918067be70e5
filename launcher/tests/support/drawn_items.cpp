/*
 * Records what each frame of the toolkit draws, so that tests can find controls by label and read
 * the texts shown. The linker sends the toolkit's calls for items, identities and texts to the
 * wrappers at the end, which report to the recording attached to the current context and pass the
 * call on to the original. During a frame the reports gather in the "drawing" lists; when it ends
 * they are checked for shared identities and become the "finished" lists. Lookups read the
 * finished lists, so they describe the last complete frame even while a new one is being built.
 */
#include "support/drawn_items.hpp"

#include <cstring>
#include <map>
#include <sstream>
#include <utility>

#include <gtest/gtest.h>

namespace test_support {

namespace {

// The context field meant for test tooling carries the context's recording.
DrawnItems* recording_of(ImGuiContext* context) { return context == nullptr ? nullptr : static_cast<DrawnItems*>(context->TestEngine); }

std::string describe(const DrawnItem& item) {
    std::ostringstream out;
    out << '"' << item.label << "\" at (" << item.rect.Min.x << ", " << item.rect.Min.y << ")";
    return out.str();
}

}  // namespace

// The context keeps this object's address, so the object must stay where it is and the context
// must outlive it. The address is stored before the hooks are added because both callbacks fetch
// it from the context and use it without a null check.
DrawnItems::DrawnItems(ImGuiContext* context) : context_(context) {
    context_->TestEngine = this;
    ImGuiContextHook hook;
    hook.Type = ImGuiContextHookType_NewFramePre;
    hook.Callback = &DrawnItems::on_new_frame;
    new_frame_hook_ = ImGui::AddContextHook(context_, &hook);
    hook.Type = ImGuiContextHookType_EndFramePost;
    hook.Callback = &DrawnItems::on_end_frame;
    end_frame_hook_ = ImGui::AddContextHook(context_, &hook);
}

// The hooks go first: a callback that ran after the pointer was cleared would dereference null.
DrawnItems::~DrawnItems() {
    ImGui::RemoveContextHook(context_, new_frame_hook_);
    ImGui::RemoveContextHook(context_, end_frame_hook_);
    context_->TestEngine = nullptr;
}

// Null without a current context or without a recording on it; the wrappers then only call the
// original.
DrawnItems* DrawnItems::current() { return recording_of(ImGui::GetCurrentContext()); }

// Runs before the toolkit begins the frame, so anything reported between two frames is dropped
// too. The labels are cleared here alone, since an identity has to be made again in the frame that
// uses it.
void DrawnItems::on_new_frame(ImGuiContext* context, ImGuiContextHook*) {
    DrawnItems* self = recording_of(context);
    self->drawing_.clear();
    self->labels_.clear();
    self->drawing_texts_.clear();
    self->drawing_placed_.clear();
}

// The identity check reads the list being drawn, so it has to come before the moves. Each
// moved-from list is cleared because a move leaves its content unspecified.
void DrawnItems::on_end_frame(ImGuiContext* context, ImGuiContextHook*) {
    DrawnItems* self = recording_of(context);
    self->check_identities();
    self->finished_ = std::move(self->drawing_);
    self->drawing_.clear();
    self->finished_texts_ = std::move(self->drawing_texts_);
    self->drawing_texts_.clear();
    self->finished_placed_ = std::move(self->drawing_placed_);
    self->drawing_placed_.clear();
}

// The label comes from the identity made earlier in the same frame. An identity that was not
// reported with a text, such as one made from a number, leaves the label empty, and the item can
// then be told apart only by its window, identity and place.
void DrawnItems::item_added(const ImRect& rect, ImGuiID id, const ImRect* nav_rect) {
    if (id == 0) return;  // not interactive: labels, pictures, groups
    const ImGuiWindow* window = context_->CurrentWindow;
    const auto label = labels_.find(id);
    drawing_.push_back({.window = window->Name,
                        .id = id,
                        .label = label != labels_.end() ? label->second : std::string(),
                        .rect = nav_rect != nullptr ? *nav_rect : rect});
}

// Keeps the whole text, with any "##" part, for answers_to to split. If two texts give the same
// identity, the later one stays.
void DrawnItems::id_made(ImGuiID id, const char* text, const char* text_end) {
    labels_[id] = text_end != nullptr ? std::string(text, text_end) : std::string(text);
}

// The newline keeps neighbouring texts apart: "Play" and then "Quit" give "Play\nQuit\n", so a
// search for "PlayQuit" finds nothing.
void DrawnItems::text_drawn(const char* text, const char* text_end) {
    drawing_texts_.append(text, text_end != nullptr ? text_end : text + std::strlen(text));
    drawing_texts_ += '\n';
}

void DrawnItems::text_placed(DrawnText text) { drawing_placed_.push_back(std::move(text)); }

void DrawnItems::check_identities() {
    std::map<Identity, std::vector<const DrawnItem*>> by_identity;
    for (const DrawnItem& item : drawing_) by_identity[{item.window, item.id}].push_back(&item);
    for (const auto& [identity, items] : by_identity) {
        // The size is tested first, so that an identity used once is not marked as reported;
        // otherwise a clash appearing in a later frame would pass in silence.
        if (items.size() < 2 || !reported_.insert(identity).second) continue;  // each once, not every frame
        std::string places;
        for (const DrawnItem* item : items) places += "\n  " + describe(*item);
        ADD_FAILURE() << items.size() << " interactive items of window \"" << identity.first << "\" share the identity of \""
                      << items.front()->label << "\": the toolkit takes them for one item" << places;
    }
}

// An empty window name means any window. The pointers lead into the finished list and hold only
// until the next frame ends.
std::vector<const DrawnItem*> DrawnItems::matching(std::string_view name, std::string_view window) const {
    std::vector<const DrawnItem*> found;
    for (const DrawnItem& item : finished_) {
        if (item.answers_to(name) && (window.empty() || item.window == window)) found.push_back(&item);
    }
    return found;
}

// For "Settings###settings" the marker is at 8 and the identity starts at 11, so it answers to
// "Settings", "settings" and the whole label. For "##name" the shown part is empty; the emptiness
// checks keep an empty name from matching such a missing part.
bool DrawnItem::answers_to(std::string_view name) const {
    const std::string_view whole = label;
    const auto hidden = whole.find("##");
    if (hidden == std::string_view::npos) return whole == name;
    const std::string_view shown = whole.substr(0, hidden);
    const auto after = whole.find_first_not_of('#', hidden);
    const std::string_view identity = after == std::string_view::npos ? std::string_view() : whole.substr(after);
    return whole == name || (!shown.empty() && shown == name) || (!identity.empty() && identity == name);
}

// Exactly one match is required: none or several fail the test with a list of everything drawn,
// rather than letting a click land on an arbitrary control. The result is a copy, so it stays
// usable after further frames.
std::optional<DrawnItem> DrawnItems::find(std::string_view name, std::string_view window) const {
    const std::vector<const DrawnItem*> found = matching(name, window);
    if (found.size() == 1) return *found.front();
    std::string drawn;
    for (const DrawnItem& item : finished_) drawn += "\n  " + item.window + ": " + describe(item);
    ADD_FAILURE() << found.size() << " items answering to \"" << name << "\"" << (window.empty() ? "" : " in window \"")
                  << window << (window.empty() ? "" : "\"") << " in the last frame, which drew:" << drawn;
    return std::nullopt;
}

// Unlike find, records no failure, and is true for several matches as well.
bool DrawnItems::has(std::string_view name, std::string_view window) const { return !matching(name, window).empty(); }

std::optional<DrawnItem> DrawnItems::close_control(std::string_view window) const {
    const std::string name(window);
    // Searches the current context, which also remembers windows no longer drawn; the loop below
    // decides whether the control was there in the last frame.
    const ImGuiWindow* drawn = ImGui::FindWindowByName(name.c_str());
    if (drawn == nullptr) {
        ADD_FAILURE() << "no window \"" << window << "\"";
        return std::nullopt;
    }
    // The title bar makes the control's identity from "#CLOSE" on the window's own.
    const ImGuiID id = ImHashStr("#CLOSE", 0, drawn->ID);
    for (const DrawnItem& item : finished_) {
        if (item.window == window && item.id == id) return item;
    }
    ADD_FAILURE() << "window \"" << window << "\" drew no close control in the last frame";
    return std::nullopt;
}

}  // namespace test_support

// The wrappers the linker puts in place of the toolkit's functions (--wrap), and the originals.
bool real_item_add(const ImRect& rect, ImGuiID id, const ImRect* nav_rect, ImGuiItemFlags flags) asm("__real__ZN5ImGui7ItemAddERK6ImRectjPS1_i");
// The asm names are the mangled symbols, which encode the parameter types: if the toolkit changes
// a signature, the declaration and both of its names must change with it.
bool wrapped_item_add(const ImRect& rect, ImGuiID id, const ImRect* nav_rect, ImGuiItemFlags flags) asm("__wrap__ZN5ImGui7ItemAddERK6ImRectjPS1_i");
ImGuiID real_get_id(ImGuiWindow* window, const char* text, const char* text_end) asm("__real__ZN11ImGuiWindow5GetIDEPKcS1_");
// The original is a member function; its object is passed as the first argument, here the window.
ImGuiID wrapped_get_id(ImGuiWindow* window, const char* text, const char* text_end) asm("__wrap__ZN11ImGuiWindow5GetIDEPKcS1_");

// The item is recorded whatever the original returns, so a control clipped out of view is found
// too.
bool wrapped_item_add(const ImRect& rect, ImGuiID id, const ImRect* nav_rect, ImGuiItemFlags flags) {
    if (test_support::DrawnItems* items = test_support::DrawnItems::current()) items->item_added(rect, id, nav_rect);
    return real_item_add(rect, id, nav_rect, flags);
}

// The original runs first because its result is the key under which the text is kept.
ImGuiID wrapped_get_id(ImGuiWindow* window, const char* text, const char* text_end) {
    const ImGuiID id = real_get_id(window, text, text_end);
    if (test_support::DrawnItems* items = test_support::DrawnItems::current()) items->id_made(id, text, text_end);
    return id;
}

void real_render_text(ImVec2 pos, const char* text, const char* text_end, bool hide_after_hash) asm("__real__ZN5ImGui10RenderTextE6ImVec2PKcS2_b");
void wrapped_render_text(ImVec2 pos, const char* text, const char* text_end, bool hide_after_hash) asm("__wrap__ZN5ImGui10RenderTextE6ImVec2PKcS2_b");
void real_render_text_wrapped(ImVec2 pos, const char* text, const char* text_end, float wrap_width) asm("__real__ZN5ImGui17RenderTextWrappedE6ImVec2PKcS2_f");
void wrapped_render_text_wrapped(ImVec2 pos, const char* text, const char* text_end, float wrap_width) asm("__wrap__ZN5ImGui17RenderTextWrappedE6ImVec2PKcS2_f");
void real_render_text_clipped(const ImVec2& min, const ImVec2& max, const char* text, const char* text_end, const ImVec2* size,
                              const ImVec2& align, const ImRect* clip) asm("__real__ZN5ImGui17RenderTextClippedERK6ImVec2S2_PKcS4_PS1_S2_PK6ImRect");
void wrapped_render_text_clipped(const ImVec2& min, const ImVec2& max, const char* text, const char* text_end, const ImVec2* size,
                                 const ImVec2& align, const ImRect* clip) asm("__wrap__ZN5ImGui17RenderTextClippedERK6ImVec2S2_PKcS4_PS1_S2_PK6ImRect");

void wrapped_render_text(ImVec2 pos, const char* text, const char* text_end, bool hide_after_hash) {
    if (test_support::DrawnItems* items = test_support::DrawnItems::current()) {
        // With hiding on, the record ends where the visible text does: "Save##dialog" is kept as
        // "Save".
        items->text_drawn(text, hide_after_hash ? ImGui::FindRenderedTextEnd(text, text_end) : text_end);
    }
    real_render_text(pos, text, text_end, hide_after_hash);
}

void wrapped_render_text_wrapped(ImVec2 pos, const char* text, const char* text_end, float wrap_width) {
    // This function has no hiding option, so the text is recorded in full, "##" included.
    if (test_support::DrawnItems* items = test_support::DrawnItems::current()) items->text_drawn(text, text_end);
    real_render_text_wrapped(pos, text, text_end, wrap_width);
}

void wrapped_render_text_clipped(const ImVec2& min, const ImVec2& max, const char* text, const char* text_end, const ImVec2* size,
                                 const ImVec2& align, const ImRect* clip) {
    // Clipped text is cut at "##" but not at the clip rectangle: the record holds the whole
    // visible label even where only part of it fits.
    if (test_support::DrawnItems* items = test_support::DrawnItems::current()) items->text_drawn(text, ImGui::FindRenderedTextEnd(text, text_end));
    real_render_text_clipped(min, max, text, text_end, size, align, clip);
}
