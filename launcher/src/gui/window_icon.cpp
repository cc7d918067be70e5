/*
 * Decodes the icon bytes that lie between two symbols linked into the program, and replaces a
 * decoding failure with a fixed error.
 */
#include "gui/window_icon.hpp"

#include <span>

extern "C" {
extern const unsigned char launcher_window_icon[], launcher_window_icon_end[];
}

namespace launcher::gui {

shared::Result<RgbaImage> window_icon() {
    const std::span<const std::uint8_t> bytes(launcher_window_icon, launcher_window_icon_end);
    auto image = decode_image(bytes);
    if (!image) return shared::Error("Failed to open icon path");
    return std::move(*image);
}

}  // namespace launcher::gui
