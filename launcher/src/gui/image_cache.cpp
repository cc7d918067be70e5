/*
 * Keeps decoded pictures uploaded for as long as frames go on asking for them. image_from_bytes
 * finds the cache through the ImGui context's UserData and calls get, which decodes and uploads on
 * a miss and marks the entry as used. end_frame then frees the unmarked entries and clears the
 * mark on the rest, so it has to run once per frame, after the drawing.
 */
#include "gui/image_cache.hpp"

#include <algorithm>
#include <climits>

#include <stb_image.h>

namespace launcher::gui {

namespace {

std::optional<RgbaImage> decode(std::span<const std::uint8_t> bytes) {
    if (bytes.empty() || bytes.size() > INT_MAX) return std::nullopt;
    int width = 0, height = 0, channels = 0;
    stbi_uc* pixels = stbi_load_from_memory(bytes.data(), static_cast<int>(bytes.size()), &width, &height, &channels, 4);
    if (pixels == nullptr) return std::nullopt;
    RgbaImage image{width, height, std::vector<std::uint8_t>(pixels, pixels + static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 4)};
    stbi_image_free(pixels);
    return image;
}

}  // namespace

ImageCache::ImageCache(std::unique_ptr<TextureBackend> backend) : backend_(std::move(backend)) {}

// The body runs before the members are destroyed, so backend_ still exists to take the textures
// back.
ImageCache::~ImageCache() {
    for (auto& [key, entry] : entries_) {
        if (entry.texture) backend_->release(entry.texture->id);
    }
}

std::optional<ImageCache::Texture> ImageCache::get(std::string_view name, std::span<const std::uint8_t> bytes) {
    const std::string_view content(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    // The map compares views as well as owned keys, so a hit copies neither the name nor the
    // bytes.
    auto found = entries_.find(KeyView{name, content});
    if (found == entries_.end()) {
        Entry entry;
        // A failed decode is stored as well, as an entry without a texture, so bad bytes are not
        // decoded again while frames keep asking for them.
        if (const auto image = decode(bytes)) {
            entry.texture = Texture{backend_->upload(*image), ImVec2(static_cast<float>(image->width), static_cast<float>(image->height))};
        }
        found = entries_.emplace(Key{std::string(name), std::string(content)}, std::move(entry)).first;
    }
    found->second.used = true;
    return found->second.texture;
}

void ImageCache::end_frame() {
    for (auto it = entries_.begin(); it != entries_.end();) {
        if (it->second.used) {
            it->second.used = false;
            ++it;
            continue;
        }
        // The id lives in the entry, so the texture is released before the entry is erased.
        if (it->second.texture) backend_->release(it->second.texture->id);
        it = entries_.erase(it);
    }
}

ImageCache* image_cache() { return static_cast<ImageCache*>(ImGui::GetIO().UserData); }

void set_image_cache(ImageCache* cache) { ImGui::GetIO().UserData = cache; }

void image_from_bytes(std::string_view name, std::span<const std::uint8_t> bytes, ImVec2 max_size) {
    ImageCache* cache = image_cache();
    if (cache == nullptr) return;
    const auto texture = cache->get(name, bytes);
    if (!texture || texture->size.x <= 0 || texture->size.y <= 0) return;
    // The 1.0 keeps small pictures at their own size. A 400x200 picture within 100x100 gives
    // min(1, 0.25, 0.5) = 0.25 and is drawn at 100x50.
    const float scale = std::min({1.0F, max_size.x / texture->size.x, max_size.y / texture->size.y});
    if (scale <= 0) return;
    ImGui::Image(texture->id, ImVec2(texture->size.x * scale, texture->size.y * scale));
}

}  // namespace launcher::gui
