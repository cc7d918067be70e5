/*
 * Measures every non-empty text as it goes into a draw list and searches the results for the
 * window tests. The linker sends the draw list's text calls to wrapped_add_text, which has
 * placed_text work out the rectangles, hands the record to the current DrawnItems and then draws
 * as usual. The searches read the last finished frame, so a text drawn in the frame still being
 * built is not found yet. find_all_drawn does the matching, and find_drawn and drawn_inside both
 * build on it.
 */
#include "support/drawn_texts.hpp"

#include <algorithm>
#include <cctype>
#include <cfloat>
#include <cstring>
#include <optional>
#include <sstream>
#include <utility>

namespace test_support {

namespace {

// A line break may swallow or add blanks, so texts are compared without them: "Sign in" becomes
// "Signin". The cast matters because isspace is undefined for negative values, which the bytes of
// UTF-8 text have where char is signed.
std::string without_blanks(std::string_view text) {
    std::string kept;
    for (const char c : text) {
        if (std::isspace(static_cast<unsigned char>(c)) == 0) kept += c;
    }
    return kept;
}

// An empty `window` accepts every text. "###settings" matches "Settings###settings" by its ending,
// while a name without the leading "###" has to match in full.
bool in_window(const DrawnText& text, std::string_view window) {
    if (window.empty() || text.window == window) return true;
    return window.starts_with("###") && std::string_view(text.window).ends_with(window);
}

std::string describe(const ImRect& rect) {
    std::ostringstream out;
    out << "(" << rect.Min.x << ", " << rect.Min.y << ")-(" << rect.Max.x << ", " << rect.Max.y << ")";
    return out.str();
}

// The record of a text going into `list`, as the draw list itself lays it out; none for an empty one.
std::optional<DrawnText> placed_text(const ImDrawList& list, const ImFont* font, float size, const ImVec2& position, const char* text,
                                     const char* text_end, float wrap_width, const ImVec4* fine_clip) {
    if (text_end == nullptr) text_end = text + std::strlen(text);
    if (text == text_end) return std::nullopt;
    // As the draw list itself fills these in.
    if (font == nullptr) font = list._Data->Font;
    if (size == 0.0F) size = list._Data->FontSize;
    // The maximum width is unlimited, so only `wrap_width` breaks lines and the extent covers all
    // of them.
    const ImVec2 extent = font->CalcTextSizeA(size, FLT_MAX, wrap_width, text, text_end);
    const ImVec4& shown = list._CmdHeader.ClipRect;
    ImRect clip(shown.x, shown.y, shown.z, shown.w);
    // ClipWithFull clamps both corners, so the result never turns inside out: 0..100 cut by 20..50
    // gives 20..50, and cut by 200..300 gives the empty 200..200.
    if (fine_clip != nullptr) clip.ClipWithFull(ImRect(fine_clip->x, fine_clip->y, fine_clip->z, fine_clip->w));
    return DrawnText{.window = list._OwnerName != nullptr ? list._OwnerName : "",
                     .text = std::string(text, text_end),
                     .rect = ImRect(position, ImVec2(position.x + extent.x, position.y + extent.y)),
                     .clip = clip};
}

}  // namespace

std::vector<std::vector<DrawnText>> find_all_drawn(const DrawnItems& items, std::string_view text, std::string_view window) {
    const std::vector<DrawnText>& drawn = items.last_frame_placed_texts();
    const std::string wanted = without_blanks(text);
    std::vector<std::vector<DrawnText>> found;
    // Each text is tried as the start of a match. For "Sign in now" drawn as "Sign in" and "now",
    // the run grows from "Signin", still a prefix of "Signinnow", to the whole and is kept.
    for (std::size_t first = 0; first < drawn.size(); ++first) {
        if (!in_window(drawn[first], window)) continue;
        std::vector<DrawnText> pieces;
        std::string joined;
        // The pieces must follow each other directly: a text of another window in between ends the
        // run.
        for (std::size_t next = first; next < drawn.size() && drawn[next].window == drawn[first].window; ++next) {
            joined += without_blanks(drawn[next].text);
            pieces.push_back(drawn[next]);
            if (!wanted.starts_with(joined) || joined.size() >= wanted.size()) break;
        }
        // A run that stopped on a mismatch, or ended while still too short, fails here.
        if (joined == wanted) found.push_back(std::move(pieces));
    }
    return found;
}

std::vector<DrawnText> find_drawn(const DrawnItems& items, std::string_view text, std::string_view window) {
    std::vector<std::vector<DrawnText>> found = find_all_drawn(items, text, window);
    return found.empty() ? std::vector<DrawnText>() : std::move(found.front());
}

::testing::AssertionResult drawn_inside(const DrawnItems& items, std::string_view text, const ImRect& area, std::string_view window) {
    bool begins_inside = false;
    bool inside = true;
    std::string places;
    for (const std::vector<DrawnText>& pieces : find_all_drawn(items, text, window)) {
        // The first piece decides where a drawing begins. `pieces` is never empty, since a match
        // holds at least the text it started from.
        const bool here = area.Contains(pieces.front().rect.Min);
        begins_inside = begins_inside || here;
        for (const DrawnText& piece : pieces) {
            // Drawings that begin elsewhere do not count against the result, but one that begins
            // in `area` and sticks out or is clipped fails the whole check.
            if (here) inside = inside && area.Contains(piece.rect) && piece.clip.Contains(piece.rect);
            places += "\n  \"" + piece.text + "\" at " + describe(piece.rect) + " clipped to " + describe(piece.clip);
        }
    }
    // `inside` starts out true and stays so when nothing was found, so `begins_inside` is what
    // makes a missing text fail.
    if (begins_inside && inside) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "\"" << text << "\" is not drawn wholly inside " << describe(area) << ":"
                                         << (places.empty() ? std::string(" not drawn at all") : places);
}

// InnerRect already leaves out the title bar and scroll bars. With a padding of 8, an inner range
// of 0..200 becomes 8..192.
ImRect content_rect(const ImGuiWindow& window) {
    return ImRect(ImVec2(window.InnerRect.Min.x + window.WindowPadding.x, window.InnerRect.Min.y + window.WindowPadding.y),
                  ImVec2(window.InnerRect.Max.x - window.WindowPadding.x, window.InnerRect.Max.y - window.WindowPadding.y));
}

}  // namespace test_support

// The wrapper the linker puts in place of the draw list's text function (--wrap), and the original.
void real_add_text(ImDrawList* list, const ImFont* font, float size, const ImVec2& position, ImU32 colour, const char* text,
                   const char* text_end, float wrap_width,
                   const ImVec4* fine_clip) asm("__real__ZN10ImDrawList7AddTextEPK6ImFontfRK6ImVec2jPKcS7_fPK6ImVec4");
// The asm label gives the function the symbol the linker looks for: "__wrap_" and the mangled name
// of the member function, whose `this` arrives as `list`. The parameters must match that member
// exactly, and a changed signature in the toolkit changes the mangled name too.
void wrapped_add_text(ImDrawList* list, const ImFont* font, float size, const ImVec2& position, ImU32 colour, const char* text,
                      const char* text_end, float wrap_width,
                      const ImVec4* fine_clip) asm("__wrap__ZN10ImDrawList7AddTextEPK6ImFontfRK6ImVec2jPKcS7_fPK6ImVec4");

void wrapped_add_text(ImDrawList* list, const ImFont* font, float size, const ImVec2& position, ImU32 colour, const char* text,
                      const char* text_end, float wrap_width, const ImVec4* fine_clip) {
    if (test_support::DrawnItems* items = test_support::DrawnItems::current()) {
        if (auto placed = test_support::placed_text(*list, font, size, position, text, text_end, wrap_width, fine_clip)) {
            items->text_placed(std::move(*placed));
        }
    }
    // Runs with or without a recording, and with the arguments as they came: placed_text fills in
    // defaults only in its own copies.
    real_add_text(list, font, size, position, colour, text, text_end, wrap_width, fine_clip);
}
