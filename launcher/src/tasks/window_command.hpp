#pragma once

#include <string>
#include <variant>

namespace launcher::tasks {

// Window commands any thread may send; the window applies them on the main thread before the next
// frame. Sizes and positions are in points (the window system's screen coordinates).
struct SetTitle {
    std::string title;
    bool operator==(const SetTitle&) const = default;
};
struct SetInnerSize {
    int width = 0;
    int height = 0;
    bool operator==(const SetInnerSize&) const = default;
};
// Moves the window's outer top-left corner (its frame included) to (x, y).
struct SetOuterPosition {
    int x = 0;
    int y = 0;
    bool operator==(const SetOuterPosition&) const = default;
};
struct SetResizable {
    bool resizable = true;
    bool operator==(const SetResizable&) const = default;
};
// Hides (false) or shows (true) the window.
struct SetVisible {
    bool visible = true;
    bool operator==(const SetVisible&) const = default;
};

// Ends the event loop after the frame, as the window's close button does: the application is
// dropped (its tasks cancelled) and the program leaves normally.
struct Close {
    bool operator==(const Close&) const = default;
};

using WindowCommand = std::variant<SetTitle, SetInnerSize, SetOuterPosition, SetResizable, SetVisible, Close>;

// The window's outer rectangle (frame included), in points.
struct OuterRect {
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;
    bool operator==(const OuterRect&) const = default;
};

}  // namespace launcher::tasks
