// The window shell's small pieces in frames built without a display, clicked and typed into
// through the toolkit's own input.
#include "gui/widgets.hpp"

#include <algorithm>
#include <cfloat>
#include <chrono>
#include <functional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include <gtest/gtest.h>
#include <imgui.h>

#include "gui/image_cache.hpp"
#include "gui/layout.hpp"
#include "support/fake_opener.hpp"
#include "support/headless_imgui.hpp"
#include "support/link_breaks.hpp"
#include "utils/qr_code.hpp"
#include "utils/utf8.hpp"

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

bool is_continuation_byte(char c) { return (static_cast<unsigned char>(c) & 0xC0) == 0x80; }

// The lines a link breaks into, `width` points wide, in the window's font.
std::vector<std::string> link_lines(Panel& panel, const std::string& link, float width) {
    std::vector<std::string> lines;
    panel.frame([&] {
        for_each_link_line(link.data(), link.data() + link.size(), width,
                           [&](const char* begin, const char* end) { lines.emplace_back(begin, end); });
    });
    return lines;
}

// A link breaks after the last "/", "?", "&" or "=" that fits, however short the line: a host, a
// name or a value goes whole to the next line. Only a run without a separator that is longer than
// a line is cut at the edge. Every line fits and together they are the link.
TEST(Layout, ALinkBreaksAfterItsLastSeparatorThatFits) {
    test_support::HeadlessImGui imgui;
    Panel panel(imgui);
    const std::string elyby = "http://127.0.0.1:41234/oauth2/v1?client_id=" + std::string(120, 'c') +
                              "&redirect_uri=http://localhost:45678/&response_type=code&scope=account_info%20minecraft_server_session"
                              "&prompt=select_account&state=0123456789abcdef0123456789abcdef";
    struct Case {
        const char* name;
        std::string link;
        float width;
    };
    const std::vector<Case> cases{
        {"a long query", elyby, 590},
        {"a narrow window", elyby, 150},
        {"a path of short steps", "https://example.org/a/b/c/d/e/f/g/h/i/j/k/l/m/n/o/p/q/r/s/t/u/v/w/x/y/z/0/1/2/3/4/5/6/7/8/9", 120},
        {"no separator at all", std::string(300, 'w'), 200},
        {"narrower than a character", "https://ж.example/путь?ключ=значение", 1},
        {"wide enough for all of it", "https://example.org/?a=b", 648},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::vector<std::string> lines = link_lines(panel, c.link, c.width);
        std::string joined;
        for (const std::string& line : lines) joined += line;
        EXPECT_EQ(joined, c.link);
        panel.frame([&] {
            EXPECT_TRUE(test_support::breaks_like_a_link(lines, c.width));
            if (c.width < 16) return;  // one character, wider than the line
            for (const std::string& line : lines) {
                EXPECT_LE(ImGui::GetFont()->CalcTextSizeA(ImGui::GetFontSize(), FLT_MAX, 0, line.c_str()).x, c.width) << line;
            }
        });
    }
    // The elyby link: its address ends the first line, before the client id too long for any line;
    // the scope's words stay whole.
    const std::vector<std::string> lines = link_lines(panel, elyby, 590);
    ASSERT_GE(lines.size(), 3U);
    EXPECT_EQ(lines[0], "http://127.0.0.1:41234/oauth2/v1?client_id=");
    EXPECT_TRUE(std::any_of(lines.begin(), lines.end(),
                            [](const std::string& line) { return line.find("=account_info%20minecraft_server_session&") != std::string::npos; }));
}

// Where not even one character fits, a line still holds one whole character: a Cyrillic text
// broken into lines 1 point wide keeps every letter whole.
TEST(Layout, NoLineBreakSplitsACharacter) {
    test_support::HeadlessImGui imgui;
    Panel panel(imgui);
    const std::string text = "Нет подключения к серверу синхронизации версий";
    for (const float width : {1.0F, 8.0F, 40.0F, 200.0F}) {
        SCOPED_TRACE(width);
        std::vector<std::string> lines;
        panel.frame([&] {
            for_each_wrapped_line(text.data(), text.data() + text.size(), width,
                                  [&](const char* begin, const char* end) { lines.emplace_back(begin, end); });
        });
        std::string joined;
        for (const std::string& line : lines) {
            ASSERT_FALSE(line.empty());
            EXPECT_FALSE(is_continuation_byte(line.front())) << line;
            EXPECT_TRUE(shared::utils::is_valid_utf8(line)) << line;
            joined += line;
        }
        std::string words = text;
        std::erase(words, ' ');
        std::erase(joined, ' ');
        EXPECT_EQ(joined, words);
    }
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
