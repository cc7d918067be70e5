#pragma once

// The main window as the player meets it: the launcher's screen (the bottom bar, the card with
// every section, the floating windows), drawn by the window application's own function in a real
// window on the X server, among the outside services of MainWindowFixture. Controls are found by
// their labels among the items the last frame drew (DrawnItems) and clicked through the pointer;
// every frame checks that no two controls of one window share an identity.

#include <atomic>
#include <chrono>
#include <functional>
#include <string>
#include <string_view>
#include <thread>

#include <GLFW/glfw3.h>
#include <imgui_impl_glfw.h>

#include "gui/unified_app_view.hpp"
#include "support/main_window_fixture.hpp"
#include "support/window_fixture.hpp"

namespace test_support {

// The window application's main-window screen over a LauncherApp the test owns; `after_frame`,
// when set, looks at every frame as it has been built (what it shows, before the next one).
struct LauncherScreen : launcher::gui::App {
    launcher::app::LauncherApp* launcher = nullptr;
    std::function<void()> after_frame;
    void update(const launcher::tasks::GuiContext&) override {
        if (launcher != nullptr) launcher::gui::render_launcher(*launcher);
        if (after_frame) after_frame();
    }
};

// The same screen drawn by the window's own event loop (Window::run), keeping the texts each frame
// drew and counting the frames.
struct LoopedScreen : launcher::gui::App {
    LauncherScreen& screen;
    std::function<bool(const std::string& texts)> done;
    std::atomic<int> frames = 0;
    std::atomic<bool> done_shown = false;
    std::string texts;  // of the last frame drawn; the window's thread only

    LoopedScreen(LauncherScreen& s, std::function<bool(const std::string&)> d) : screen(s), done(std::move(d)) {}

    void update(const launcher::tasks::GuiContext& context) override {
        screen.update(context);
        texts = DrawnItems::current()->texts_so_far();
        if (done(texts)) done_shown = true;
        ++frames;
    }
};

struct ComposedMainWindowTest : WindowTest, MainWindowFixture {
    LauncherScreen screen;

    // The main window, built as the window application builds it (on this window's context, so
    // its tasks' repaint requests wake the window), drawn until it settles.
    launcher::app::LauncherApp& open_main_window(launcher::version::SyncSetup sync = {}) {
        app = std::make_unique<launcher::app::LauncherApp>(window->context(), dirs.config, false, services(std::move(sync)));
        screen.launcher = app.get();
        settled();
        return *app;
    }

    // A few frames, so that the toolkit settles (windows sized to their contents take one to
    // find their size, an opened list one to appear); the last one read back.
    launcher::gui::RgbaImage settled() {
        for (int frame = 0; frame < 3; ++frame) window->draw_frame(screen);
        return window->capture_frame(screen);
    }
    // Frames, as the window draws them when woken, until `done` holds after one (at most 20 s).
    bool frames_until(const std::function<bool()>& done) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (std::chrono::steady_clock::now() < deadline) {
            window->wait_events(std::chrono::milliseconds(10));
            window->draw_frame(screen);
            if (done()) return true;
        }
        return false;
    }

    // The window's own event loop over the screen, the test giving no input: once the loop has
    // drawn the frames it draws on opening (and sleeps, unless woken), `release` lets the work
    // the test holds back go on; the loop is ended as soon as a frame shows `done` (given that
    // frame's texts), at the latest after 30 s. Returns the texts of the last frame it drew.
    std::string run_loop(const std::function<void()>& release, const std::function<bool(const std::string&)>& done) {
        LoopedScreen looped(screen, done);
        std::thread watcher([&] {
            eventually([&] { return looped.frames >= 3; });
            release();
            eventually([&] { return looped.done_shown.load(); }, std::chrono::seconds(30));
            window->request_close();
        });
        window->run(looped);
        watcher.join();
        glfwSetWindowShouldClose(glfwGetCurrentContext(), GLFW_FALSE);  // the test goes on with the window
        return looped.texts;
    }
    // Whether the window `title` was drawn in the current or last frame, and shown (a window sized to
    // its contents is hidden in its first frame while it measures them).
    static bool visible(const char* title) {
        const ImGuiWindow* window = test_support::drawn_window(title);
        return window != nullptr && !window->Hidden;
    }

    // Clicks the control that answers to `name` (in the window `in` when given) as the player
    // does: the pointer moves there, the button goes down in one frame and up in the next, which
    // is when the control acts; then the window settles.
    void click(std::string_view name, std::string_view in = {}) {
        settled();
        const auto control = items->find(name, in);
        ASSERT_TRUE(control) << name;
        press_at(control->centre());
    }
    // Clicks the close control of the window `title` (its full name, "Settings###settings").
    void close(std::string_view title) {
        settled();
        const auto control = items->close_control(title);
        ASSERT_TRUE(control) << title;
        press_at(control->centre());
    }
    void press_at(ImVec2 point) {
        click_at(point);
        window->draw_frame(screen);  // down
        window->draw_frame(screen);  // up: clicked
        settled();
    }
    // Types `text` (ASCII) into the text field that has the keyboard.
    void type(std::string_view text) {
        for (const char c : text) ImGui_ImplGlfw_CharCallback(glfwGetCurrentContext(), static_cast<unsigned char>(c));
        settled();
    }

    // Whether the window `title` was drawn in the last frame.
    static bool shown(const char* title) { return test_support::drawn_window(title) != nullptr; }
};

}  // namespace test_support
