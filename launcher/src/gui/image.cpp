/*
 * Decodes encoded picture bytes with stb_image and copies the pixels into a vector, so the result
 * owns its memory and stb_image's buffer is freed here.
 */
#include "gui/image.hpp"

#include <climits>

#include <stb_image.h>

namespace launcher::gui {

std::optional<RgbaImage> decode_image(std::span<const std::uint8_t> bytes) {
    if (bytes.empty() || bytes.size() > INT_MAX) return std::nullopt;
    int width = 0, height = 0, channels = 0;
    // The final 4 asks for RGBA output whatever the file holds, which is why the copy below counts
    // 4 bytes per pixel and ignores `channels`.
    stbi_uc* pixels = stbi_load_from_memory(bytes.data(), static_cast<int>(bytes.size()), &width, &height, &channels, 4);
    if (pixels == nullptr) return std::nullopt;
    RgbaImage image{width, height, std::vector<std::uint8_t>(pixels, pixels + static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 4)};
    stbi_image_free(pixels);
    return image;
}

}  // namespace launcher::gui
