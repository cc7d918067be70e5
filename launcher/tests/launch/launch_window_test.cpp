// The launch section drawn: under a real X server (the window hides for the game, the exit code and
// "Open logs folder", the Java line's colours, the big buttons), headless (the Java download
// window keeps its identity across languages), and a whole program that ends after the game.
#include <GLFW/glfw3.h>
#include <imgui.h>
#include <imgui_internal.h>

#include <gtest/gtest.h>

#include "gui/launch_view.hpp"
#include "gui/widgets.hpp"
#include "process/wait_with_output.hpp"
#include "support/fake_opener.hpp"
#include "support/game_installation.hpp"
#include "support/headless_imgui.hpp"
#include "support/launch_section_app.hpp"
#include "support/launcher_dirs.hpp"
#include "support/test_server.hpp"
#include "support/window_fixture.hpp"

namespace launcher::gui {
namespace {

using namespace std::chrono_literals;
using app::LaunchFacts;
using app::LaunchStatus;
using test_support::GameInstallation;

// An installed, up-to-date instance whose "java" is a shell script running `body`.
struct InstalledGame {
    test_support::LauncherDirs dirs;
    GameInstallation game{dirs.launcher_dir(), test_support::launch_metadata("Survival", {test_support::kLaunchModernDocument})};
    LaunchFacts facts;

    explicit InstalledGame(std::string_view body) {
        std::filesystem::create_directories(dirs.home / "tmp");
        game.install_files("linux", "x86_64");
        test_support::write_script(dirs.home / "java", body);
        game.select(dirs.config, "offline", (dirs.home / "java").string());
        facts.metadata = std::make_shared<const version::CompleteVersionMetadata>(game.metadata);
        facts.instance_status = version::InstanceStatus::UpToDate;
        facts.account = test_support::test_account();
        facts.java_status = app::JavaStatus::Installed;
    }

    // Lets a game of runs_until_released end.
    void release_game() const { test_support::write_file(dirs.home / "release", ""); }
};

// The body of a game that runs until the test lets it end (release_game), then exits with `code`.
// It gives up after a minute or so, so that a failed test leaves nothing running.
std::string runs_until_released(int code) {
    return "i=0; while [ ! -e \"${0%/*}/release\" ] && [ $i -lt 6000 ]; do sleep 0.01; i=$((i+1)); done; exit " + std::to_string(code);
}

bool window_visible() { return glfwGetWindowAttrib(glfwGetCurrentContext(), GLFW_VISIBLE) == GLFW_TRUE; }

struct LaunchWindowTest : test_support::WindowTest {};

TEST_F(LaunchWindowTest, TheWindowHidesForTheGameAndThenShowsTheExitCodeWithTheLogsButton) {
    InstalledGame installed(runs_until_released(1));
    installed.dirs.config.hide_launcher_after_launch = true;
    test_support::FakeOpener opener;
    shared::runtime::Runtime runtime("launch-window-test");
    app::JavaState java(window->context(), {});
    app::LaunchState launch(window->context(), true);
    test_support::LaunchSectionApp app(launch, java, installed.dirs.config, runtime, installed.facts);

    window->draw_frame(app);  // the launch flag fires the Launch button
    ASSERT_NE(launch.status().get_if<LaunchStatus::GameRunning>(), nullptr);
    window->draw_frame(app);
    EXPECT_FALSE(window_visible());
    installed.release_game();

    const auto deadline = std::chrono::steady_clock::now() + 30s;
    while (launch.status().get_if<LaunchStatus::ExitedWithCode>() == nullptr) {
        ASSERT_LT(std::chrono::steady_clock::now(), deadline);
        window->wait_events(100ms);
        window->draw_frame(app);
    }
    EXPECT_EQ(launch.status(), LaunchStatus{LaunchStatus::ExitedWithCode{"1"}});
    window->draw_frame(app);  // the watcher's command may have come after this frame's commands
    EXPECT_TRUE(window_visible());
    click_at(ImVec2((app.last_item_min.x + app.last_item_max.x) / 2, (app.last_item_min.y + app.last_item_max.y) / 2));
    for (int frame = 0; frame < 3; ++frame) window->draw_frame(app);
    ASSERT_TRUE(opener.wait_for_calls(1));
    EXPECT_EQ(opener.calls(), std::vector<std::vector<std::string>>{{(installed.dirs.launcher_dir() / "logs").string()}});
}

// The installed colour is stored premultiplied: over the window's background it shows as the
// colour plus the background at the remaining coverage (far from the stored colour on a light
// background). The big button fills the row.
TEST_F(LaunchWindowTest, TheJavaLineColoursAndTheBigButtons) {
    InstalledGame installed("exit 0");
    shared::runtime::Runtime runtime("launch-window-test");
    app::JavaState java(window->context(), {});
    app::LaunchState launch(window->context(), false);
    test_support::LaunchSectionApp app(launch, java, installed.dirs.config, runtime, installed.facts);

    const auto line_pixels = [&](const ImVec4& colour) {
        const RgbaImage shot = window->capture_frame(app);
        int matching = 0;
        for (int y = static_cast<int>(app.section_min.y); y < static_cast<int>(app.section_min.y + ImGui::GetFontSize()); ++y) {
            for (int x = 0; x < shot.width; ++x) matching += test_support::near(test_support::pixel(shot, x, y), colour) ? 1 : 0;
        }
        return matching;
    };
    window->draw_frame(app);
    app.facts.java_status = app::JavaStatus::NotInstalled;
    app.facts.instance_status = version::InstanceStatus::Outdated;
    EXPECT_GT(line_pixels(ImVec4(1, 1, 224 / 255.0F, 1)), 20);

    // "Download and launch" alone in its row: the whole width, 50 points high.
    const float width = ImGui::GetIO().DisplaySize.x - 2 * ImGui::GetStyle().WindowPadding.x;
    EXPECT_EQ(app.last_item_max.x - app.last_item_min.x, width);
    EXPECT_EQ(app.last_item_max.y - app.last_item_min.y, 50.0F);

    ImGui::StyleColorsLight();
    app.dark_theme = false;
    app.facts.java_status = app::JavaStatus::Installed;
    const ImVec4 background = ImGui::GetStyle().Colors[ImGuiCol_WindowBg];
    const float uncovered = 1.0F - 128.0F / 255.0F;
    EXPECT_GT(line_pixels(ImVec4(64 / 255.0F + background.x * uncovered, 1.0F, background.z * uncovered, 1.0F)), 20);
    EXPECT_EQ(line_pixels(ImVec4(64 / 255.0F, 254 / 255.0F, 0, 1)), 0);  // never drawn as stored
    use_launcher_style(ImGui::GetStyle());
    app.dark_theme = true;

    // Blocked while the Java check runs: a click does nothing.
    app.facts.java_status = app::JavaStatus::Checking;
    window->draw_frame(app);
    const ImVec2 centre((app.last_item_min.x + app.last_item_max.x) / 2, (app.last_item_min.y + app.last_item_max.y) / 2);
    click_at(centre);
    for (int frame = 0; frame < 3; ++frame) window->draw_frame(app);
    EXPECT_FALSE(launch.launch_after_download());
    app.facts.java_status = app::JavaStatus::NotInstalled;
    click_at(centre);
    for (int frame = 0; frame < 3; ++frame) window->draw_frame(app);
    EXPECT_TRUE(launch.launch_after_download());
    EXPECT_EQ(app.actions.syncs, 1);
}

// The window's identity does not depend on its title, so a language switch keeps the window.
TEST(LaunchSectionHeadless, TheJavaDownloadWindowKeepsItsIdentityAcrossLanguages) {
    test_support::HeadlessImGui imgui;
    InstalledGame installed("exit 0");
    test_support::SilentServer stalled;
    shared::runtime::Runtime runtime("launch-window-test");
    app::JavaState java(tasks::GuiContext{}, {{}, {stalled.url(""), "linux", "x64"}});
    java.download_java(runtime, {"Survival", "17"}, installed.dirs.config);
    app::LaunchState launch(tasks::GuiContext{}, false);
    test_support::LaunchSectionApp app(launch, java, installed.dirs.config, runtime, installed.facts);
    app.facts.java_status = app::JavaStatus::NotInstalled;
    app.facts.java_downloading = true;
    const auto frame = [&] { imgui.frame([&] { app.update(tasks::GuiContext{}); }); };

    frame();
    ImGuiWindow* english = ImGui::FindWindowByName("Downloading Java...###java_download");
    ASSERT_NE(english, nullptr);
    ImGui::SetWindowPos("Downloading Java...###java_download", ImVec2(200, 120));
    frame();
    installed.dirs.config.lang = config::Lang::Russian;
    frame();
    const std::string russian_title = lang::LangMessage(lang::LangMessage::DownloadingJava).to_string(config::Lang::Russian);
    ImGuiWindow* russian = ImGui::FindWindowByName((russian_title + "###java_download").c_str());
    EXPECT_EQ(russian, english);
    EXPECT_EQ(russian->Pos.x, 200);
    EXPECT_EQ(russian->Pos.y, 120);
}

// Started with the launch flag and hide-after-launch, a launcher whose game exits with code 0
// hides while the game runs, shows again, and ends with status 0.
TEST(LaunchHarness, AGameThatExitsWithZeroEndsTheLauncherWithStatusZero) {
    if (!test_support::have_display()) GTEST_SKIP() << "no X server: DISPLAY is not set";
    InstalledGame installed(runs_until_released(0));
    const std::filesystem::path reported = installed.dirs.home / "reported";
    auto harness = shared::process::spawn({LAUNCH_HARNESS_PATH, installed.dirs.launcher_dir().string(), (installed.dirs.home / "java").string()},
                                          {.stdout_to = shared::process::Output::file(reported)});
    ASSERT_TRUE(harness.ok()) << harness.error().full_description();
    // The game ends once the harness has said that its window is hidden.
    EXPECT_TRUE(test_support::eventually([&] { return test_support::read_all(reported).starts_with("visible\nhidden\n"); }, 60s))
        << test_support::read_all(reported);
    installed.release_game();
    const auto outcome = shared::process::wait_with_output(*harness, {.time_limit = std::chrono::seconds(90)}, {});
    ASSERT_TRUE(outcome.ok());
    ASSERT_FALSE(outcome->timed_out());
    EXPECT_EQ(outcome->status->code, 0);
    EXPECT_EQ(test_support::read_all(reported), "visible\nhidden\nvisible\nclosed\n");
}

}  // namespace
}  // namespace launcher::gui
