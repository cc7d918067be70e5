// The window shell's small pieces in frames built without a display, clicked and typed into
// through the toolkit's own input.
#include "gui/widgets.hpp"

#include <chrono>
#include <functional>
#include <thread>

#include <gtest/gtest.h>
#include <imgui.h>

#include "gui/image_cache.hpp"
#include "support/fake_opener.hpp"
#include "support/headless_imgui.hpp"
#include "utils/qr_code.hpp"

namespace launcher::gui {
namespace {

using namespace std::chrono_literals;

// A panel over the whole display with `draw` inside.
class Panel {
public:
    explicit Panel(test_support::HeadlessImGui& imgui) : imgui_(imgui) {}

    void frame(const std::function<void()>& draw) {
        imgui_.frame([&] {
            ImGui::SetNextWindowPos(ImVec2(0, 0));
            ImGui::SetNextWindowSize(ImGui::GetIO().DisplaySize);
            ImGui::Begin("panel", nullptr, ImGuiWindowFlags_NoDecoration);
            draw();
            ImGui::End();
        });
    }
    // Presses and releases the left button over `point`, a frame for each step.
    void click(ImVec2 point, const std::function<void()>& draw) {
        ImGuiIO& io = ImGui::GetIO();
        io.MousePos = point;
        frame(draw);
        io.MouseDown[0] = true;
        frame(draw);
        io.MouseDown[0] = false;
        frame(draw);
    }

private:
    test_support::HeadlessImGui& imgui_;
};

ImVec2 centre(ImVec2 min, ImVec2 max) { return ImVec2((min.x + max.x) / 2, (min.y + max.y) / 2); }

std::vector<std::uint8_t> qr_png(const std::string& text) { return utils::qr_code_png(utils::encode_qr_code(text).value()); }

TEST(ImagesFromBytes, EachContentIsUploadedOnceAndFreedAfterAFrameThatDidNotDrawIt) {
    test_support::HeadlessImGui imgui;
    Panel panel(imgui);
    const auto first = qr_png("https://t.me/x");  // 232 x 232 pixels
    const auto second = qr_png("https://t.me/y");
    const std::vector<std::uint8_t> garbage{'n', 'o', 't', ' ', 'a', ' ', 'p', 'n', 'g'};
    const auto& log = imgui.textures();
    ImVec2 drawn;
    const auto draw = [&](const std::vector<std::uint8_t>& bytes, ImVec2 max_size) {
        return [&, max_size] {
            image_from_bytes("bytes://picture.png", bytes, max_size);
            drawn = ImGui::GetItemRectSize();
        };
    };

    for (int i = 0; i < 3; ++i) panel.frame(draw(first, ImVec2(1000, 1000)));
    ASSERT_EQ(log.uploads.size(), 1U);
    EXPECT_EQ(log.uploads[0].width, 232);
    EXPECT_EQ(drawn.x, 232);  // never enlarged
    EXPECT_TRUE(log.releases.empty());

    panel.frame(draw(first, ImVec2(100, 300)));  // scaled down, keeping its shape
    EXPECT_EQ(drawn.x, 100);
    EXPECT_EQ(drawn.y, 100);

    // New bytes under the same name: a picture of their own; the old one goes after the frame.
    panel.frame(draw(second, ImVec2(1000, 1000)));
    ASSERT_EQ(log.uploads.size(), 2U);
    EXPECT_NE(log.uploads[1].pixels, log.uploads[0].pixels);
    EXPECT_EQ(log.releases, (std::vector<ImTextureID>{reinterpret_cast<ImTextureID>(1)}));

    panel.frame([] {});
    EXPECT_EQ(log.releases.size(), 2U);
    EXPECT_EQ(imgui.images().size(), 0U);

    panel.frame(draw(garbage, ImVec2(1000, 1000)));  // no picture: nothing uploaded or drawn
    EXPECT_EQ(log.uploads.size(), 2U);
}

TEST(Widgets, ALinkOpensOnlyWebAddressesOnAClick) {
    test_support::FakeOpener opener;
    test_support::HeadlessImGui imgui;
    Panel panel(imgui);
    ImVec2 web_min, web_max, file_min, file_max;
    const auto draw = [&] {
        hyperlink("https://example.org/sign-in?code=a b", "https://example.org/sign-in?code=a b");
        web_min = ImGui::GetItemRectMin();
        web_max = ImGui::GetItemRectMax();
        hyperlink("file:///etc/passwd", "file:///etc/passwd");
        file_min = ImGui::GetItemRectMin();
        file_max = ImGui::GetItemRectMax();
    };
    panel.frame(draw);
    panel.click(centre(file_min, file_max), draw);
    panel.click(centre(web_min, web_max), draw);
    ASSERT_TRUE(opener.wait_for_calls(1));
    std::this_thread::sleep_for(200ms);  // room for a wrong second call
    EXPECT_EQ(opener.calls(), (std::vector<std::vector<std::string>>{{"https://example.org/sign-in?code=a b"}}));
}

TEST(Widgets, DisabledRegionsSizedLabelsAndTextFields) {
    test_support::HeadlessImGui imgui;
    Panel panel(imgui);
    bool disabled = true;
    int clicks = 0;
    ImVec2 button_min, button_max, label_size, field_min, field_max;
    std::string secret;
    const auto draw = [&] {
        {
            DisabledRegion region(disabled);
            if (sized_button("##big", ImVec2(300, 50), "Authorize using Telegram", 20)) ++clicks;
        }
        button_min = ImGui::GetItemRectMin();
        button_max = ImGui::GetItemRectMax();
        sized_label("Large", 20);
        label_size = ImGui::GetItemRectSize();
        text_field("##secret", secret, TextFieldKind::Masked);
        field_min = ImGui::GetItemRectMin();
        field_max = ImGui::GetItemRectMax();
    };
    panel.frame(draw);
    EXPECT_EQ(button_max.x - button_min.x, 300);
    EXPECT_EQ(button_max.y - button_min.y, 50);
    EXPECT_EQ(label_size.y, 20);

    panel.click(centre(button_min, button_max), draw);
    EXPECT_EQ(clicks, 0);
    disabled = false;
    panel.click(centre(button_min, button_max), draw);
    EXPECT_EQ(clicks, 1);

    // Typing into the masked field edits the text itself.
    panel.click(centre(field_min, field_max), draw);
    for (const char c : std::string("s3cret")) ImGui::GetIO().AddInputCharacter(static_cast<unsigned>(c));
    panel.frame(draw);
    EXPECT_EQ(secret, "s3cret");
}

}  // namespace
}  // namespace launcher::gui
