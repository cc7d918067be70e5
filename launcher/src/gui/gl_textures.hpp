#pragma once

#include <memory>

#include "gui/image_cache.hpp"

namespace launcher::gui {

// Textures of the window's OpenGL context; used on the window's thread with its context current.
std::unique_ptr<TextureBackend> gl_texture_backend();

}  // namespace launcher::gui
