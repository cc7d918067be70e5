#pragma once

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "error/result.hpp"
#include "gui/app.hpp"
#include "tasks/gui_context.hpp"
#include "gui/image.hpp"
#include "gui/image_cache.hpp"

struct GLFWwindow;
struct ImGuiContext;

namespace launcher::gui {

struct WindowOptions {
    std::string title;
    int width = 0;  // inner size, in points
    int height = 0;
    bool resizable = true;
    bool centred = true;  // on the primary monitor's work area
    std::optional<RgbaImage> icon;
    // Called once, after the first frame is on the screen (a copy started by a self-update then
    // tells the old one that it works).
    std::function<void()> on_first_frame_shown;
};

// The native window with its OpenGL 3 context and the immediate-mode toolkit on top, owned by the
// main thread. GLFW and the toolkit keep process-wide state, so one window exists at a time.
class Window {
public:
    static shared::Result<std::unique_ptr<Window>> open(const WindowOptions& options);
    ~Window();

    Window(const Window&) = delete;
    Window& operator=(const Window&) = delete;

    const tasks::GuiContext& context() const { return context_; }

    // The event loop: a frame on every input event and every repaint request, with a few more
    // after either so the frame settles; without them it sleeps and draws nothing. Returns once
    // the window is asked to close.
    void run(App& app);

    // One frame: applies queued window commands, builds the frame with `app` and shows it.
    void draw_frame(App& app);
    // The same, returning the picture of the frame before it is shown.
    RgbaImage capture_frame(App& app);

    // Waits for an event or a repaint request, at most `timeout`.
    void wait_events(std::chrono::milliseconds timeout);

    // Ends run() after the current frame. Safe from any thread.
    void request_close();
    bool close_requested() const;

private:
    Window() = default;

    void apply_commands();
    void render(App& app);
    void present();

    static void on_input(GLFWwindow* window);

    tasks::GuiContext context_;
    // Pictures drawn from bytes; the toolkit context points at it.
    std::unique_ptr<ImageCache> images_;
    bool glfw_ready_ = false;
    GLFWwindow* window_ = nullptr;
    ImGuiContext* imgui_ = nullptr;
    bool glfw_backend_ = false;
    bool gl_backend_ = false;
    std::atomic<bool> input_seen_ = false;
    std::function<void()> on_first_frame_shown_;
    std::atomic<bool> repaint_requested_ = false;  // set by any thread through the context
};

using AppCreator = std::function<std::unique_ptr<App>(const tasks::GuiContext&)>;

// Opens the window, creates the application on it, runs the event loop until the window closes,
// then calls the application's on_exit and destroys it before the window.
shared::Status run_gui(const WindowOptions& options, const AppCreator& create_app);

}  // namespace launcher::gui
