#pragma once

// Pictures drawn from encoded bytes (PNG and the other formats stb_image reads). Each distinct
// content is decoded and uploaded once, and freed after a frame that did not draw it. The cache is
// keyed by the name together with the bytes, so new bytes under an old name draw the new picture.

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include <imgui.h>

#include "gui/image.hpp"

namespace launcher::gui {

// Where the pictures go: the window's renderer (OpenGL), or a stand-in in tests.
class TextureBackend {
public:
    virtual ~TextureBackend() = default;
    virtual ImTextureID upload(const RgbaImage& image) = 0;
    virtual void release(ImTextureID texture) = 0;
};

class ImageCache {
public:
    struct Texture {
        ImTextureID id = nullptr;
        ImVec2 size;  // in pixels
    };

    explicit ImageCache(std::unique_ptr<TextureBackend> backend);
    ~ImageCache();
    ImageCache(const ImageCache&) = delete;
    ImageCache& operator=(const ImageCache&) = delete;

    // The picture of `bytes` under `name`, decoded and uploaded when this content is new; none when
    // the bytes are no picture.
    std::optional<Texture> get(std::string_view name, std::span<const std::uint8_t> bytes);

    // After a frame has been rendered: frees every picture the frame did not ask for.
    void end_frame();

    std::size_t size() const { return entries_.size(); }

private:
    struct Key {
        std::string name;
        std::string bytes;
    };
    struct KeyView {
        std::string_view name;
        std::string_view bytes;
    };
    struct KeyLess {
        using is_transparent = void;
        static KeyView view(const Key& key) { return {key.name, key.bytes}; }
        static KeyView view(const KeyView& key) { return key; }
        template <class A, class B>
        bool operator()(const A& a, const B& b) const {
            const KeyView left = view(a), right = view(b);
            return left.name != right.name ? left.name < right.name : left.bytes < right.bytes;
        }
    };
    struct Entry {
        std::optional<Texture> texture;  // none: the bytes could not be decoded
        bool used = true;                // asked for since the last end_frame
    };

    std::unique_ptr<TextureBackend> backend_;
    std::map<Key, Entry, KeyLess> entries_;
};

// The image cache of the current toolkit context: the window installs its own; none where nobody
// installed one (then pictures are not drawn).
ImageCache* image_cache();
void set_image_cache(ImageCache* cache);

// Draws the picture of `bytes` registered under `name`, scaled down if needed, keeping its shape,
// to fit within `max_size` points. Draws nothing when the bytes are no picture.
void image_from_bytes(std::string_view name, std::span<const std::uint8_t> bytes, ImVec2 max_size);

}  // namespace launcher::gui
