#include "gui/window.hpp"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <memory>
#include <string>
#include <thread>

#include <gtest/gtest.h>
#include <imgui.h>
#include <stb_image.h>
#include <stb_image_write.h>

#include "tasks/background_task.hpp"
#include "tasks/progress_bar.hpp"
#include "gui/progress_bar_view.hpp"
#include "gui/fonts.hpp"
#include "gui/instance_sync_view.hpp"
#include "gui/layout.hpp"
#include "gui/update_app_view.hpp"
#include "gui/widgets.hpp"
#include "lang/lang_message.hpp"
#include "support/eventually.hpp"
#include "support/fake_game.hpp"
#include "support/fake_update_service.hpp"
#include "support/headless_imgui.hpp"
#include "support/installed_copy.hpp"
#include "support/window_states.hpp"
#include "support/window_fixture.hpp"

namespace {

using namespace std::chrono_literals;
using launcher::tasks::BackgroundTask;
using launcher::tasks::GuiProgressBar;
using launcher::config::Lang;
using launcher::tasks::GuiContext;
using launcher::gui::RgbaImage;
using launcher::gui::Window;
using launcher::lang::LangMessage;

using test_support::near;
using test_support::pixel;
using test_support::WindowTest;

// Fills the window with one panel that shows a bar in Russian, and remembers where it drew.
struct BarApp : launcher::gui::App {
    std::shared_ptr<GuiProgressBar> bar;
    ImVec2 label_min, bar_min, bar_max;

    void update(const GuiContext&) override {
        ImGui::SetNextWindowPos(ImVec2(0, 0));
        ImGui::SetNextWindowSize(ImGui::GetIO().DisplaySize);
        ImGui::Begin("bar", nullptr, ImGuiWindowFlags_NoDecoration);
        label_min = ImGui::GetCursorScreenPos();
        launcher::gui::render_progress_bar(*bar, Lang::Russian);
        bar_min = ImGui::GetItemRectMin();
        bar_max = ImGui::GetItemRectMax();
        ImGui::End();
    }
};

TEST_F(WindowTest, ShowsABarThatAWorkerDrivesWithItsTextInRussian) {
    shared::runtime::Runtime runtime("window-test");
    BarApp app;
    app.bar = std::make_shared<GuiProgressBar>(window->context());
    const GuiContext context = window->context();
    // The work reports as a download does; its callback, like the window's, asks for a repaint.
    auto task = BackgroundTask<int>::with_callback(
        [bar = app.bar](shared::runtime::TaskContext) {
            bar->set_message(LangMessage::DownloadingFiles);
            bar->set_unit({"MB", 1048576});
            bar->set_length(10 * 1048576);
            for (int i = 0; i < 10; ++i) {
                std::this_thread::sleep_for(3ms);
                bar->inc(1048576);
            }
            bar->finish();
            return 0;
        },
        runtime, [context] { context.request_repaint(); });

    // Frames are drawn as the repaint requests wake the loop, until the result is there.
    const auto deadline = std::chrono::steady_clock::now() + 30s;
    while (!task.has_result()) {
        ASSERT_LT(std::chrono::steady_clock::now(), deadline);
        window->wait_events(1s);
        window->draw_frame(app);
    }
    ASSERT_TRUE(task.take_result().is_finished());
    EXPECT_EQ(app.bar->state().message->to_string(Lang::Russian), "Загрузка файлов...");
    EXPECT_EQ(launcher::tasks::progress_text(app.bar->state()), "10.00 / 10.00 MB");

    const RgbaImage shot = window->capture_frame(app);
    ASSERT_EQ(shot.width, 670);
    ASSERT_EQ(shot.height, 450);
    // Kept beside the test binary for a look by eye; the checks read the file back.
    const std::string path = "window_test_progress.png";
    ASSERT_NE(stbi_write_png(path.c_str(), shot.width, shot.height, 4, shot.pixels.data(), shot.width * 4), 0);
    int width = 0, height = 0, channels = 0;
    std::unique_ptr<stbi_uc, void (*)(void*)> png(stbi_load(path.c_str(), &width, &height, &channels, 4), stbi_image_free);
    ASSERT_NE(png, nullptr);
    RgbaImage read{width, height, std::vector<std::uint8_t>(png.get(), png.get() + width * height * 4)};

    const ImGuiStyle& style = ImGui::GetStyle();
    // The finished bar is filled from end to end along its middle line.
    const int middle = static_cast<int>((app.bar_min.y + app.bar_max.y) / 2);
    int filled = 0;
    for (int x = static_cast<int>(app.bar_min.x) + 2; x < static_cast<int>(app.bar_max.x) - 2; ++x) {
        if (near(pixel(read, x, middle), style.Colors[ImGuiCol_PlotHistogram])) ++filled;
    }
    const int bar_width = static_cast<int>(app.bar_max.x - app.bar_min.x) - 4;
    EXPECT_GT(filled, bar_width * 8 / 10);  // the bar's own text covers some of it
    // The label above the bar has text-coloured pixels: the Russian text was drawn.
    int text_pixels = 0;
    for (int y = static_cast<int>(app.label_min.y); y < static_cast<int>(app.bar_min.y); ++y) {
        for (int x = 0; x < read.width; ++x) {
            if (near(pixel(read, x, y), style.Colors[ImGuiCol_Text])) ++text_pixels;
        }
    }
    EXPECT_GT(text_pixels, 20);
}

// The updater screen in a 300 x 150 panel at the window's corner, as the window application shows it.
struct UpdaterApp : launcher::gui::App {
    std::unique_ptr<launcher::update_app::UpdateApp> updater;
    ImVec2 last_min, last_max;

    void update(const GuiContext&) override {
        ImGui::SetNextWindowPos(ImVec2(0, 0));
        ImGui::SetNextWindowSize(ImVec2(300, 150));
        ImGui::Begin("updater", nullptr, ImGuiWindowFlags_NoDecoration);
        launcher::gui::render_update_app(*updater);
        last_min = ImGui::GetItemRectMin();
        last_max = ImGui::GetItemRectMax();
        ImGui::End();
    }
};

TEST_F(WindowTest, TheUpdaterShowsTheDownloadInMebibytesInItsLanguage) {
    test_support::FakeUpdateService service;
    service.version("a newer build");
    constexpr std::size_t kMiB = 1048576;
    service.server.paused_body(test_support::FakeUpdateService::kArchivePath, std::string(kMiB, 'a'), 60s, std::string(3 * kMiB, 'b'));
    const test_support::InstalledCopy installed;
    UpdaterApp app;
    app.updater = std::make_unique<launcher::update_app::UpdateApp>(
        window->context(), Lang::Russian,
        launcher::update_app::UpdaterSetup{
            .endpoints = service.endpoints(), .build_id = "", .restart_arguments = {}, .after_update = false, .replace = {.executable = installed.executable}});

    // Frames as the repaint requests wake the loop, until the first mebibyte is counted.
    const auto deadline = std::chrono::steady_clock::now() + 30s;
    while (app.updater->progress_bar().state().position < kMiB) {
        ASSERT_LT(std::chrono::steady_clock::now(), deadline);
        window->wait_events(100ms);
        window->draw_frame(app);
    }
    EXPECT_EQ(launcher::tasks::progress_text(app.updater->progress_bar().state()), "1.00 / 4.00 MB");
    const RgbaImage shot = window->capture_frame(app);
    const std::string path = "window_test_updater.png";
    ASSERT_NE(stbi_write_png(path.c_str(), shot.width, shot.height, 4, shot.pixels.data(), shot.width * 4), 0);
    int width = 0, height = 0, channels = 0;
    std::unique_ptr<stbi_uc, void (*)(void*)> png(stbi_load(path.c_str(), &width, &height, &channels, 4), stbi_image_free);
    ASSERT_NE(png, nullptr);
    const RgbaImage read{width, height, std::vector<std::uint8_t>(png.get(), png.get() + width * height * 4)};

    const ImGuiStyle& style = ImGui::GetStyle();
    // A quarter of the bar is filled (its text follows the filled part).
    const int middle = static_cast<int>((app.last_min.y + app.last_max.y) / 2);
    const int left = static_cast<int>(app.last_min.x) + 2;
    const int right = static_cast<int>(app.last_max.x) - 2;
    int filled = 0;
    for (int x = left; x < right; ++x) {
        if (near(pixel(read, x, middle), style.Colors[ImGuiCol_PlotHistogram])) ++filled;
    }
    EXPECT_NEAR(static_cast<double>(filled) / (right - left), 0.25, 0.05);
    // The Russian message above the bar is centred in the panel.
    int first = read.width, last = -1;
    for (int y = 0; y < static_cast<int>(app.last_min.y); ++y) {
        for (int x = 0; x < 300; ++x) {
            if (!near(pixel(read, x, y), style.Colors[ImGuiCol_Text])) continue;
            first = std::min(first, x);
            last = std::max(last, x);
        }
    }
    ASSERT_GT(last, first);
    EXPECT_NEAR((first + last) / 2.0, 150, 3);
    EXPECT_GT(last - first, 100);  // "Загрузка обновления..." rather than nothing
}

// The synchronisation section in a panel filling the window, in the dark or the light style.
struct SyncSectionApp : launcher::gui::App {
    test_support::WindowStates& states;
    launcher::app::MetadataState& metadata;
    launcher::app::InstanceSyncState& sync;
    bool light = false;
    ImVec2 label_min, label_max;

    SyncSectionApp(test_support::WindowStates& s, launcher::app::MetadataState& m, launcher::app::InstanceSyncState& i)
        : states(s), metadata(m), sync(i) {}

    void update(const GuiContext& context) override {
        if (light) {
            ImGui::StyleColorsLight();
        } else {
            launcher::gui::use_launcher_style(ImGui::GetStyle());
        }
        ImGui::SetNextWindowPos(ImVec2(0, 0));
        ImGui::SetNextWindowSize(ImGui::GetIO().DisplaySize);
        ImGui::Begin("main", nullptr, ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoBringToFrontOnFocus);
        label_min = ImGui::GetCursorScreenPos();
        launcher::gui::render_sync_section(sync, metadata, states.dirs.config, *states.runtime, context,
                                           launcher::gui::is_dark_theme(ImGui::GetStyle()));
        label_max = ImVec2(ImGui::GetWindowPos().x + ImGui::GetWindowWidth(), label_min.y + ImGui::GetFontSize());
        ImGui::End();
    }
};

// Pixels of `image` inside [min, max) within 8 of `colour` in each channel (0 to 255).
int count_near(const RgbaImage& image, ImVec2 min, ImVec2 max, std::array<int, 3> colour) {
    int count = 0;
    for (int y = std::max(0, static_cast<int>(min.y)); y < std::min(image.height, static_cast<int>(max.y)); ++y) {
        for (int x = std::max(0, static_cast<int>(min.x)); x < std::min(image.width, static_cast<int>(max.x)); ++x) {
            const auto p = pixel(image, x, y);
            if (std::abs(p[0] - colour[0]) <= 8 && std::abs(p[1] - colour[1]) <= 8 && std::abs(p[2] - colour[2]) <= 8) ++count;
        }
    }
    return count;
}

// The pixel inside [min, max) that differs most from `background`: a label's fully covered pixel.
std::array<int, 3> strongest(const RgbaImage& image, ImVec2 min, ImVec2 max, std::array<int, 3> background) {
    std::array<int, 3> found = background;
    int most = -1;
    for (int y = static_cast<int>(min.y); y < static_cast<int>(max.y); ++y) {
        for (int x = static_cast<int>(min.x); x < static_cast<int>(max.x); ++x) {
            const auto p = pixel(image, x, y);
            const int distance = std::abs(p[0] - background[0]) + std::abs(p[1] - background[1]) + std::abs(p[2] - background[2]);
            if (distance > most) {
                most = distance;
                found = p;
            }
        }
    }
    return found;
}

::testing::AssertionResult near_colour(std::array<int, 3> seen, std::array<int, 3> expected) {
    for (int i = 0; i < 3; ++i) {
        if (std::abs(seen[i] - expected[i]) > 3) {
            return ::testing::AssertionFailure() << "saw (" << seen[0] << ", " << seen[1] << ", " << seen[2] << "), expected ("
                                                 << expected[0] << ", " << expected[1] << ", " << expected[2] << ")";
        }
    }
    return ::testing::AssertionSuccess();
}

TEST_F(WindowTest, TheSyncSectionColoursItsLabelByThemeAndShowsItsWindows) {
    test_support::WindowStates states;
    test_support::FakeGame game(states.service);
    launcher::app::ManifestState manifest(states.service.base_url());
    states.service.publish_manifest({states.service.publish_instance({game.document}, "Test")});
    (void)states.fetch_manifest(manifest);
    states.dirs.config.selected_instance_name = "Test";
    launcher::app::MetadataState metadata;
    metadata.set_metadata_task(states.dirs.config, states.instances, *states.runtime, states.gui);
    ASSERT_TRUE(test_support::eventually([&] {
        (void)metadata.update(states.dirs.config, states.instances, manifest);
        return !metadata.is_fetching();
    }));
    launcher::app::InstanceSyncState sync(window->context(), game.setup());
    sync.apply_metadata_verdict(true);
    SyncSectionApp app(states, metadata, sync);

    // Dark: "Instance up-to-date" in (64, 254, 0) as stored with alpha 128: the colour plus half
    // the panel below, as the Java line shows it.
    window->draw_frame(app);
    const RgbaImage dark = window->capture_frame(app);
    const auto background = pixel(dark, static_cast<int>(app.label_max.x) - 4, static_cast<int>(app.label_min.y) + 2);
    const auto over_half = [&](std::array<int, 3> premultiplied) {
        std::array<int, 3> shown{};
        for (int i = 0; i < 3; ++i) shown[i] = std::min(255, premultiplied[i] + background[i] * 127 / 255);
        return shown;
    };
    EXPECT_TRUE(near_colour(strongest(dark, app.label_min, app.label_max, background), over_half({64, 254, 0})));  // not (128, 255, 0) at half

    // Light, not synchronised: olive rather than the dark theme's pale yellow; with both windows up.
    app.light = true;
    sync.press_sync_button(*states.runtime, metadata, states.dirs.config, window->context());
    ASSERT_TRUE(sync.sync_window_open());
    states.service.hold_next_request(std::string(test_support::FakeGame::kAgentPath));
    sync.schedule_sync(*states.runtime, metadata.get_version_metadata(states.dirs.config), false, states.dirs.config, window->context());
    sync.apply_metadata_verdict(false);
    for (int i = 0; i < 3; ++i) window->draw_frame(app);  // the windows find their sizes
    const RgbaImage light = window->capture_frame(app);
    // Kept beside the test binary for a look by eye.
    stbi_write_png("window_test_sync.png", light.width, light.height, 4, light.pixels.data(), light.width * 4);
    const auto light_background = pixel(light, static_cast<int>(app.label_max.x) - 4, static_cast<int>(app.label_min.y) + 2);
    EXPECT_TRUE(near_colour(strongest(light, app.label_min, app.label_max, light_background), {128, 128, 0}));
    const ImGuiStyle& style = ImGui::GetStyle();
    const auto rgb = [](const ImVec4& c) {
        return std::array<int, 3>{static_cast<int>(c.x * 255), static_cast<int>(c.y * 255), static_cast<int>(c.z * 255)};
    };
    for (const char* name : {"###sync_instance", "###sync_progress"}) {
        SCOPED_TRACE(name);
        const ImGuiWindow* shown = test_support::drawn_window(name);
        ASSERT_NE(shown, nullptr);
        const ImVec2 max(shown->Pos.x + shown->Size.x, shown->Pos.y + shown->Size.y);
        EXPECT_GT(count_near(light, shown->Pos, max, rgb(style.Colors[ImGuiCol_Text])), 20);      // its texts
        EXPECT_GT(count_near(light, shown->Pos, max, rgb(style.Colors[ImGuiCol_FrameBg])), 20);   // the checkbox, the bar
    }
    sync.cancel();
    states.service.release_held_requests();
    sync.update(states.dirs.config, states.instances, *states.runtime);
    EXPECT_FALSE(sync.is_syncing());
    EXPECT_FALSE(sync.sync_window_open());
}

TEST_F(WindowTest, AppliesWindowCommandsBeforeTheNextFrame) {
    struct Empty : launcher::gui::App {
        void update(const GuiContext&) override {}
    } app;
    window->draw_frame(app);
    const GuiContext context = window->context();
    std::jthread sender([context] {
        context.send(launcher::tasks::SetInnerSize{300, 150});
        context.send(launcher::tasks::SetOuterPosition{40, 30});
        context.send(launcher::tasks::SetTitle{"Sorvel Launcher Updater"});
        context.send(launcher::tasks::SetResizable{false});
    });
    sender.join();
    window->wait_events(1s);
    window->draw_frame(app);
    const auto rect = context.outer_rect();
    ASSERT_TRUE(rect.has_value());
    EXPECT_EQ(rect->x, 40);
    EXPECT_EQ(rect->y, 30);
    // Without a window manager there is no frame: the outer size is the inner size.
    EXPECT_EQ(rect->width, 300);
    EXPECT_EQ(rect->height, 150);
}

TEST_F(WindowTest, ARepaintRequestFromAnotherThreadWakesTheIdleLoop) {
    struct Counting : launcher::gui::App {
        std::atomic<int> frames = 0;
        void update(const GuiContext&) override { ++frames; }
    } app;
    const GuiContext context = window->context();
    std::atomic<bool> woken = false;
    std::jthread requester([&] {
        // Once the first frames are drawn the loop sleeps; each request must bring one more.
        woken = true;
        for (int i = 0; i < 3 && woken; ++i) {
            int seen = app.frames;
            do {
                seen = app.frames;
                std::this_thread::sleep_for(100ms);
            } while (app.frames != seen);
            context.request_repaint();
            woken = test_support::eventually([&] { return app.frames > seen; });
        }
        window->request_close();
    });
    window->run(app);
    requester.join();
    EXPECT_TRUE(woken);
    EXPECT_TRUE(window->close_requested());
}

// One message of the updater screen, as it shows it: centred in a 300 x 150 panel at the window's
// corner (the updater's whole window).
struct UpdaterMessageApp : launcher::gui::App {
    std::string message;

    void update(const GuiContext&) override {
        ImGui::SetNextWindowPos(ImVec2(0, 0));
        ImGui::SetNextWindowSize(ImVec2(300, 150));
        ImGui::Begin("updater", nullptr, ImGuiWindowFlags_NoDecoration);
        launcher::gui::centred_text(message);
        ImGui::End();
    }
};

// The longest message of the updater screen, the read-only error, breaks into lines inside its
// 300-point window in both languages: every word is drawn, no pixel of it past the padding.
TEST_F(WindowTest, TheUpdatersMessagesWrapInsideItsWindow) {
    const ImGuiStyle& style = ImGui::GetStyle();
    for (const Lang lang : {Lang::English, Lang::Russian}) {
        SCOPED_TRACE(lang == Lang::English ? "English" : "Russian");
        UpdaterMessageApp app;
        app.message = LangMessage(LangMessage::ErrorReadOnly).to_string(lang);
        window->draw_frame(app);
        const RgbaImage shot = window->capture_frame(app);

        std::string lines = items->last_frame_texts();
        ASSERT_FALSE(lines.empty());
        lines.pop_back();  // the last line's end
        EXPECT_GE(std::count(lines.begin(), lines.end(), '\n'), 1) << lines;
        std::replace(lines.begin(), lines.end(), '\n', ' ');
        EXPECT_EQ(lines, app.message);

        int first = shot.width, last = -1, top = shot.height, bottom = -1;
        for (int y = 0; y < 150; ++y) {
            for (int x = 0; x < shot.width; ++x) {
                if (!near(pixel(shot, x, y), style.Colors[ImGuiCol_Text])) continue;
                first = std::min(first, x);
                last = std::max(last, x);
                top = std::min(top, y);
                bottom = std::max(bottom, y);
            }
        }
        EXPECT_GE(first, static_cast<int>(style.WindowPadding.x));
        EXPECT_LT(last, 300 - static_cast<int>(style.WindowPadding.x));
        EXPECT_GT(bottom - top, static_cast<int>(ImGui::GetTextLineHeight()));  // two lines or more
    }
}

}  // namespace
