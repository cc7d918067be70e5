/*
 * Turns RGBA images into OpenGL textures and carries the texture name inside ImGui's opaque id. No
 * list of uploads is kept, so the caller must pass each id to release to free its texture.
 */
#include "gui/gl_textures.hpp"

#include <cstdint>

#include <GL/gl.h>

namespace launcher::gui {

namespace {

class GlTextures final : public TextureBackend {
public:
    ImTextureID upload(const RgbaImage& image) override {
        GLuint texture = 0;
        glGenTextures(1, &texture);
        glBindTexture(GL_TEXTURE_2D, texture);
        // Only level 0 is uploaded, and OpenGL's default minifying filter expects mipmaps; without
        // this line the texture would be incomplete.
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
        // Unpack settings belong to the context and may hold other values; these describe rows
        // without padding.
        glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
        glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, image.width, image.height, 0, GL_RGBA, GL_UNSIGNED_BYTE, image.pixels.data());
        return reinterpret_cast<ImTextureID>(static_cast<std::intptr_t>(texture));
    }

    void release(ImTextureID texture) override {
        const auto name = static_cast<GLuint>(reinterpret_cast<std::intptr_t>(texture));
        glDeleteTextures(1, &name);
    }
};

}  // namespace

std::unique_ptr<TextureBackend> gl_texture_backend() { return std::make_unique<GlTextures>(); }

}  // namespace launcher::gui
