// The Java download window under a real X server: its bar follows a running download and its
// button cancels it.
#include <chrono>
#include <string>

#include <gtest/gtest.h>
#include <imgui.h>

#include "app/java_state.hpp"
#include "gui/java_download_view.hpp"
#include "lang/lang_message.hpp"
#include "support/fake_java_packages.hpp"
#include "support/temp_dir.hpp"
#include "support/test_server.hpp"
#include "support/window_fixture.hpp"

namespace {

using namespace std::chrono_literals;
using launcher::app::JavaState;
using launcher::app::JavaStatus;
using launcher::config::Lang;
using launcher::tasks::GuiContext;
using launcher::gui::RgbaImage;
using launcher::lang::LangMessage;

// A floating window with the download's contents, as the launch section shows it.
struct DownloadWindowApp : launcher::gui::App {
    // Must be set before the first frame is drawn, as update dereferences it.
    JavaState* state = nullptr;
    // Screen positions recorded anew in each frame. The test uses them to find the rows to scan
    // and the point to click, so they are valid only after a frame has been drawn.
    ImVec2 contents_min, button_min, button_max;

    void update(const GuiContext&) override {
        // Fixed position and size: the pixel scan in the test counts on the window covering
        // columns 20 to 419.
        ImGui::SetNextWindowPos(ImVec2(20, 20));
        ImGui::SetNextWindowSize(ImVec2(400, 150));
        // ImGui takes the window's identity from the part starting at "###", so the visible title
        // can change with the language while the window stays the same.
        const std::string title = LangMessage(LangMessage::DownloadingJava).to_string(Lang::English) + "###java_download";
        ImGui::Begin(title.c_str(), nullptr, ImGuiWindowFlags_NoCollapse);
        contents_min = ImGui::GetCursorScreenPos();
        launcher::gui::render_java_download_contents(*state, Lang::English);
        // Refers to the last item drawn, so the button must remain the last thing
        // render_java_download_contents submits.
        button_min = ImGui::GetItemRectMin();
        button_max = ImGui::GetItemRectMax();
        ImGui::End();
    }
};

struct JavaWindowTest : test_support::WindowTest {};

TEST_F(JavaWindowTest, TheDownloadWindowShowsMegabytesAndCancels) {
    test_support::TempDir dir;
    test_support::ScopedEnv data_home("XDG_DATA_HOME", (dir / "data").string());
    test_support::ScopedEnv temp("TMPDIR", (dir / "tmp").string());
    test_support::ScopedEnv path("PATH", (dir / "bin").string());  // the frame's check finds no java
    test_support::TestServer server;
    test_support::FakeJavaPackages packages(server);
    // Half a mebibyte arrives, the other half never does.
    server.paused_body("/zulu/zulu17.tar.gz", std::string(512 * 1024, 'a'), 60s, std::string(512 * 1024, 'b'));
    packages.answer("tar.gz", R"([{"download_url":")" + server.url("/zulu/zulu17.tar.gz") + R"("}])");

    shared::runtime::Runtime runtime("java-window-test");
    launcher::config::Config config;
    config.data_dir = (dir / "launcher").string();
    // No search roots are given, and PATH leads to an empty place, so a check cannot find a
    // runtime.
    JavaState state(window->context(), {{}, {packages.base_url(), "linux", "x64"}});
    DownloadWindowApp app;
    app.state = &state;
    const launcher::app::JavaTarget target{"Survival", "17"};
    state.download_java(runtime, target, config);

    // Shorter than the 60 seconds the server pauses, so the second half cannot arrive while the
    // loop waits for exactly 512 * 1024 bytes.
    const auto deadline = std::chrono::steady_clock::now() + 30s;
    while (state.progress_bar().state().position < 512 * 1024) {
        ASSERT_LT(std::chrono::steady_clock::now(), deadline);
        window->wait_events(100ms);
        window->draw_frame(app);
    }
    // Units of 1024 * 1024 bytes: 524288 of 1048576 gives 0.50 of 1.00.
    EXPECT_EQ(launcher::tasks::progress_text(state.progress_bar().state()), "0.50 / 1.00 MB");

    // The bar, between the message and the button, is filled about half way.
    const RgbaImage shot = window->capture_frame(app);
    const ImVec4 fill = ImGui::GetStyle().Colors[ImGuiCol_PlotHistogram];
    const ImVec4 text = ImGui::GetStyle().Colors[ImGuiCol_Text];
    // Keeps the count of the fullest row, so rows above and below the bar, which have few or no
    // pixels in the fill colour, do not matter.
    int most_filled = 0;
    int text_pixels = 0;
    for (int y = static_cast<int>(app.contents_min.y); y < static_cast<int>(app.button_min.y); ++y) {
        int filled = 0;
        for (int x = 20; x < 420; ++x) {
            if (test_support::near(test_support::pixel(shot, x, y), fill)) ++filled;
            if (test_support::near(test_support::pixel(shot, x, y), text)) ++text_pixels;
        }
        most_filled = std::max(most_filled, filled);
    }
    // The bar's expected width without the padding on both sides. With a padding of 8 that is 384,
    // and the accepted range is 115 to 230 pixels around a half of 192.
    const int content_width = 400 - 2 * static_cast<int>(ImGui::GetStyle().WindowPadding.x);
    EXPECT_GT(most_filled, content_width * 3 / 10);
    EXPECT_LT(most_filled, content_width * 6 / 10);
    EXPECT_GT(text_pixels, 20);  // the message and the bar's text

    click_at(ImVec2((app.button_min.x + app.button_max.x) / 2, (app.button_min.y + app.button_max.y) / 2));
    // ImGui buttons react when the mouse is released, and a press and its release can be handled
    // in different frames, so one frame might not be enough.
    for (int frame = 0; frame < 3; ++frame) window->draw_frame(app);
    EXPECT_TRUE(state.has_download_task());  // the window stays until the frame takes the result
    launcher::config::Config unchanged = config;
    // Drawing does not take results, so this call stands in for the launcher's own frame and
    // finally releases the cancelled task.
    ASSERT_TRUE(state.take_results(runtime, target, unchanged, window->context()).ok());
    EXPECT_FALSE(state.has_download_task());
    EXPECT_EQ(state.status(), JavaStatus::NotInstalled);
}

}  // namespace
