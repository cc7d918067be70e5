#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include <imgui.h>

#include "gui/fonts.hpp"
#include "gui/image_cache.hpp"
#include "gui/widgets.hpp"

namespace test_support {

// Textures that only exist as records: every upload keeps its picture, every release its id.
class RecordingTextures final : public launcher::gui::TextureBackend {
public:
    struct Log {
        std::vector<launcher::gui::RgbaImage> uploads;  // the id of upload i is i + 1
        std::vector<ImTextureID> releases;
    };

    explicit RecordingTextures(std::shared_ptr<Log> log) : log_(std::move(log)) {}

    ImTextureID upload(const launcher::gui::RgbaImage& image) override {
        log_->uploads.push_back(image);
        return reinterpret_cast<ImTextureID>(static_cast<std::intptr_t>(log_->uploads.size()));
    }
    void release(ImTextureID texture) override { log_->releases.push_back(texture); }

private:
    std::shared_ptr<Log> log_;
};

// A toolkit context with the window's look and fonts and no window: frames can be built (not
// shown), so drawing code runs without a display. Pictures drawn from bytes go to recorded
// textures. The context current before it is current again after it.
class HeadlessContext {
public:
    HeadlessContext() : previous_(ImGui::GetCurrentContext()), context_(ImGui::CreateContext()) {
        ImGui::SetCurrentContext(context_);  // CreateContext makes it current only when none is
        ImGuiIO& io = ImGui::GetIO();
        io.IniFilename = nullptr;
        io.DisplaySize = ImVec2(670, 450);
        io.DeltaTime = 1.0F / 60.0F;
        launcher::gui::use_launcher_style(ImGui::GetStyle());
        launcher::gui::add_fonts(*io.Fonts);
        unsigned char* pixels = nullptr;
        int width = 0, height = 0;
        io.Fonts->GetTexDataAsRGBA32(&pixels, &width, &height);
        launcher::gui::set_image_cache(&images_);
    }
    ~HeadlessContext() {
        ImGui::DestroyContext(context_);
        ImGui::SetCurrentContext(previous_);
    }
    HeadlessContext(const HeadlessContext&) = delete;
    HeadlessContext& operator=(const HeadlessContext&) = delete;

    // One frame built by `draw`, then rendered (not shown); pictures it did not draw are freed.
    template <class Draw>
    void frame(Draw&& draw) {
        ImGui::NewFrame();
        draw();
        ImGui::Render();
        images_.end_frame();
    }

    const RecordingTextures::Log& textures() const { return *textures_; }
    const launcher::gui::ImageCache& images() const { return images_; }

protected:
    ImGuiContext* context() const { return context_; }

private:
    ImGuiContext* previous_;
    ImGuiContext* context_;
    std::shared_ptr<RecordingTextures::Log> textures_ = std::make_shared<RecordingTextures::Log>();
    launcher::gui::ImageCache images_{std::make_unique<RecordingTextures>(textures_)};
};

}  // namespace test_support
