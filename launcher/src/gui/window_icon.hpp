#pragma once

#include "error/result.hpp"
#include "gui/image.hpp"

namespace launcher::gui {

// The window icon that ships inside the program (a 512 × 512 PNG), decoded to RGBA; a picture
// that cannot be decoded fails with "Failed to open icon path".
shared::Result<RgbaImage> window_icon();

}  // namespace launcher::gui
