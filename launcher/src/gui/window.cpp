/*
 * Opens the native window, runs its event loop and draws its frames. run_gui builds the
 * application on the opened window's context and enters the loop, where GLFW callbacks and the
 * context's wake-up function set flags that the loop turns into frames. A frame passes through
 * render, which applies queued commands, lets the application build its contents and draws them,
 * and then present, which swaps the buffers. Members record how far opening got, so the destructor
 * undoes just those steps.
 */
#include "gui/window.hpp"

#include <algorithm>
#include <string>
#include <type_traits>
#include <utility>

#define GLFW_INCLUDE_NONE
#include <GL/gl.h>
#include <GLFW/glfw3.h>
#include <imgui.h>
#include <imgui_impl_glfw.h>
#include <imgui_impl_opengl3.h>

#include "gui/fonts.hpp"
#include "gui/gl_textures.hpp"
#include "gui/widgets.hpp"
#include "logs/logs.hpp"

namespace launcher::gui {

namespace {

inline constexpr shared::logs::Target kLog{"launcher::gui::window"};

// Frames drawn after input or a repaint request besides the one it causes: the toolkit shows some
// reactions (hover, opened popups, resized layouts, a window that appeared, which measures its
// contents hidden in its first frame) and the main window some results (taken after the section
// that shows them was drawn) only in the frames that follow.
constexpr int kSettleFrames = 2;

// GLFW reports errors through a C callback without user data; the description of the last one on
// this thread completes the error value of a failed call.
thread_local std::string last_glfw_error;

// Logs at once as well as storing the text, so an error from a call whose result is not checked
// still leaves a trace.
void on_glfw_error(int code, const char* description) {
    last_glfw_error = description != nullptr ? description : "unknown error";
    kLog.warn("GLFW error {}: {}", code, last_glfw_error);
}

// Takes the stored description out as the cause, so a later failure that reports none does not
// repeat it.
shared::Error glfw_error(std::string what) {
    return shared::Error(std::move(what)).caused_by(shared::Error(std::exchange(last_glfw_error, "unknown error")));
}

// Gathers the call operators of several lambdas in one object, so std::visit can pick the one for
// the command's type.
template <class... F>
struct Overloaded : F... {
    using F::operator()...;
};
template <class... F>
Overloaded(F...) -> Overloaded<F...>;  // clang 14 does not deduce aggregates on its own

}  // namespace

shared::Result<std::unique_ptr<Window>> Window::open(const WindowOptions& options) {
    // The private constructor rules out std::make_unique. From here on an early return destroys
    // the window, and its destructor releases what was set up so far.
    std::unique_ptr<Window> window(new Window());
    glfwSetErrorCallback(on_glfw_error);
    if (glfwInit() != GLFW_TRUE) return glfw_error("Failed to initialise the window system");
    window->glfw_ready_ = true;

    glfwWindowHint(GLFW_CONTEXT_VERSION_MAJOR, 3);
    glfwWindowHint(GLFW_CONTEXT_VERSION_MINOR, 2);
    glfwWindowHint(GLFW_OPENGL_PROFILE, GLFW_OPENGL_CORE_PROFILE);
    glfwWindowHint(GLFW_OPENGL_FORWARD_COMPAT, GLFW_TRUE);  // required on macOS
    glfwWindowHint(GLFW_RESIZABLE, options.resizable ? GLFW_TRUE : GLFW_FALSE);
    glfwWindowHint(GLFW_VISIBLE, GLFW_FALSE);  // shown once placed
    // The application's name is the window's first title.
    glfwWindowHintString(GLFW_X11_CLASS_NAME, options.title.c_str());
    glfwWindowHintString(GLFW_X11_INSTANCE_NAME, options.title.c_str());
    window->window_ = glfwCreateWindow(options.width, options.height, options.title.c_str(), nullptr, nullptr);
    if (window->window_ == nullptr) return glfw_error("Failed to create the window");
    // on_input finds the Window through this pointer, so it is set before the callbacks are
    // installed. The object lives on the heap, so its address holds when the unique_ptr is
    // returned.
    glfwSetWindowUserPointer(window->window_, window.get());

    if (options.centred) {
        int x = 0, y = 0, width = 0, height = 0;
        // Without a monitor the window system's own placement stays. The work area need not start
        // at 0: one at y = 40 and 1040 high puts a 600 high window at 40 + 440 / 2 = 260.
        if (GLFWmonitor* monitor = glfwGetPrimaryMonitor()) {
            glfwGetMonitorWorkarea(monitor, &x, &y, &width, &height);
            glfwSetWindowPos(window->window_, x + (width - options.width) / 2, y + (height - options.height) / 2);
        }
    }
    if (options.icon) {
        GLFWimage icon{options.icon->width, options.icon->height,
                       const_cast<unsigned char*>(options.icon->pixels.data())};  // GLFW copies it
        glfwSetWindowIcon(window->window_, 1, &icon);
    }

    glfwMakeContextCurrent(window->window_);
    glfwSwapInterval(1);
    // The flag is set before the event is posted; the other way round, the loop could wake, find
    // no request and sleep again with the repaint still pending.
    window->context_ = tasks::GuiContext([raw = window.get()] {
        raw->repaint_requested_ = true;
        glfwPostEmptyEvent();
    });

    IMGUI_CHECKVERSION();
    window->imgui_ = ImGui::CreateContext();
    ImGuiIO& io = ImGui::GetIO();
    io.IniFilename = nullptr;  // no saved window state
    io.LogFilename = nullptr;
    // The window is drawn only on events, so a blinking caret would freeze half-way.
    io.ConfigInputTextCursorBlink = false;
    use_launcher_style(ImGui::GetStyle());
    add_fonts(*io.Fonts);
    window->images_ = std::make_unique<ImageCache>(gl_texture_backend());
    set_image_cache(window->images_.get());

    // Installed before the toolkit's own, which call them first: any input means a few frames.
    glfwSetCursorPosCallback(window->window_, [](GLFWwindow* w, double, double) { on_input(w); });
    glfwSetMouseButtonCallback(window->window_, [](GLFWwindow* w, int, int, int) { on_input(w); });
    glfwSetScrollCallback(window->window_, [](GLFWwindow* w, double, double) { on_input(w); });
    glfwSetKeyCallback(window->window_, [](GLFWwindow* w, int, int, int, int) { on_input(w); });
    glfwSetCharCallback(window->window_, [](GLFWwindow* w, unsigned int) { on_input(w); });
    glfwSetWindowFocusCallback(window->window_, [](GLFWwindow* w, int) { on_input(w); });
    glfwSetCursorEnterCallback(window->window_, [](GLFWwindow* w, int) { on_input(w); });
    glfwSetWindowSizeCallback(window->window_, [](GLFWwindow* w, int, int) { on_input(w); });
    glfwSetWindowRefreshCallback(window->window_, [](GLFWwindow* w) { on_input(w); });

    window->glfw_backend_ = ImGui_ImplGlfw_InitForOpenGL(window->window_, true);
    if (!window->glfw_backend_) return shared::Error("Failed to set up the toolkit's window backend");
    // GLSL 1.50 is the shading language of the OpenGL 3.2 context asked for above.
    window->gl_backend_ = ImGui_ImplOpenGL3_Init("#version 150");
    if (!window->gl_backend_) return shared::Error("Failed to set up the toolkit's OpenGL renderer");

    window->on_first_frame_shown_ = options.on_first_frame_shown;
    glfwShowWindow(window->window_);
    return window;
}

// Also serves a window that was only partly opened, hence the checks. The backends shut down
// before the toolkit context that holds their state, and the OpenGL one while the window's context
// still exists.
Window::~Window() {
    context_.detach();  // tasks that outlive the window must not wake a terminated GLFW
    images_.reset();    // while the OpenGL context still exists
    if (gl_backend_) ImGui_ImplOpenGL3_Shutdown();
    if (glfw_backend_) ImGui_ImplGlfw_Shutdown();
    if (imgui_ != nullptr) ImGui::DestroyContext(imgui_);
    if (window_ != nullptr) glfwDestroyWindow(window_);
    if (glfw_ready_) glfwTerminate();
}

void Window::on_input(GLFWwindow* window) {
    static_cast<Window*>(glfwGetWindowUserPointer(window))->input_seen_ = true;
}

// frames_due counts the frames still owed. An input event that ends the sleep sets it to 3, and
// the rounds draw with 2, 1 and 0 left before glfwWaitEvents sleeps again; input in between
// restarts the count. A wake-up with neither flag set draws one frame.
void Window::run(App& app) {
    int frames_due = 1 + kSettleFrames;
    while (!glfwWindowShouldClose(window_)) {
        if (frames_due > 0) {
            glfwPollEvents();
        } else {
            glfwWaitEvents();
        }
        if (glfwWindowShouldClose(window_)) break;
        const bool input = input_seen_.exchange(false);
        // Reads and clears in one step, so a request made by another thread after this is kept for
        // the next round.
        const bool repaint = repaint_requested_.exchange(false);
        if (input || repaint) frames_due = 1 + kSettleFrames;
        frames_due = std::max(frames_due - 1, 0);
        draw_frame(app);
    }
}

void Window::draw_frame(App& app) {
    render(app);
    present();
}

// Reads the pixels between render and present, because the back buffer's contents are undefined
// once the buffers are swapped.
RgbaImage Window::capture_frame(App& app) {
    render(app);
    RgbaImage image;
    glfwGetFramebufferSize(window_, &image.width, &image.height);
    const auto row = static_cast<std::size_t>(image.width) * 4;
    std::vector<std::uint8_t> bottom_up(row * static_cast<std::size_t>(image.height));
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(0, 0, image.width, image.height, GL_RGBA, GL_UNSIGNED_BYTE, bottom_up.data());
    image.pixels.resize(bottom_up.size());
    // OpenGL returns the bottom row first, while the image starts at the top: with a height of 3,
    // row 0 comes from row 2 and row 2 from row 0.
    for (int y = 0; y < image.height; ++y) {
        std::copy_n(bottom_up.begin() + static_cast<std::ptrdiff_t>(row * static_cast<std::size_t>(image.height - 1 - y)),
                    row, image.pixels.begin() + static_cast<std::ptrdiff_t>(row * static_cast<std::size_t>(y)));
    }
    present();
    return image;
}

void Window::wait_events(std::chrono::milliseconds timeout) {
    glfwWaitEventsTimeout(std::chrono::duration<double>(timeout).count());
}

// The empty event wakes a loop asleep in glfwWaitEvents, which would otherwise not look at the
// flag.
void Window::request_close() {
    glfwSetWindowShouldClose(window_, GLFW_TRUE);
    glfwPostEmptyEvent();
}

bool Window::close_requested() const { return glfwWindowShouldClose(window_) == GLFW_TRUE; }

// Runs at the start of a frame, so that commands queued in the context reach GLFW on the window's
// own thread. A command type with no lambda here does not compile.
void Window::apply_commands() {
    for (const tasks::WindowCommand& command : context_.take_commands()) {
        std::visit(Overloaded{
                       [&](const tasks::SetTitle& c) { glfwSetWindowTitle(window_, c.title.c_str()); },
                       [&](const tasks::SetInnerSize& c) { glfwSetWindowSize(window_, c.width, c.height); },
                       [&](const tasks::SetOuterPosition& c) {
                           // GLFW positions the inner area, so the frame is added: outer position
                           // 100, 100 with a frame 8 wide on the left and 31 high on top becomes
                           // 108, 131.
                           int left = 0, top = 0;
                           glfwGetWindowFrameSize(window_, &left, &top, nullptr, nullptr);
                           glfwSetWindowPos(window_, c.x + left, c.y + top);
                       },
                       [&](const tasks::SetResizable& c) {
                           glfwSetWindowAttrib(window_, GLFW_RESIZABLE, c.resizable ? GLFW_TRUE : GLFW_FALSE);
                       },
                       [&](const tasks::SetVisible& c) {
                           if (c.visible) {
                               glfwShowWindow(window_);
                           } else {
                               glfwHideWindow(window_);
                           }
                       },
                       [&](const tasks::Close&) { glfwSetWindowShouldClose(window_, GLFW_TRUE); },
                   },
                   command);
    }
    // Published after the commands and before the application's update; the frame is taken off the
    // position and added to the size.
    int x = 0, y = 0, width = 0, height = 0, left = 0, top = 0, right = 0, bottom = 0;
    glfwGetWindowPos(window_, &x, &y);
    glfwGetWindowSize(window_, &width, &height);
    glfwGetWindowFrameSize(window_, &left, &top, &right, &bottom);
    context_.set_outer_rect(tasks::OuterRect{x - left, y - top, width + left + right, height + top + bottom});
}

void Window::render(App& app) {
    apply_commands();
    ImGui_ImplOpenGL3_NewFrame();
    ImGui_ImplGlfw_NewFrame();
    ImGui::NewFrame();
    app.update(context_);
    ImGui::Render();

    // Measured in pixels, which can outnumber the window's size units on high-density screens.
    int width = 0, height = 0;
    glfwGetFramebufferSize(window_, &width, &height);
    glViewport(0, 0, width, height);
    const auto [r, g, b, a] = app.clear_color(ImGui::GetStyle());
    glClearColor(r, g, b, a);
    glClear(GL_COLOR_BUFFER_BIT);
    ImGui_ImplOpenGL3_RenderDrawData(ImGui::GetDrawData());
    images_->end_frame();
}

void Window::present() {
    glfwSwapBuffers(window_);
    // The callback is moved out of the member before it is called, so it cannot run a second time.
    if (on_first_frame_shown_) std::exchange(on_first_frame_shown_, nullptr)();
}

shared::Status run_gui(const WindowOptions& options, const AppCreator& create_app) {
    std::unique_ptr<Window> window = TRY(Window::open(options));
    // The toolkit and OpenGL contexts exist by now. The creator must not return null, as the
    // result is dereferenced next.
    std::unique_ptr<App> app = create_app(window->context());
    window->run(*app);
    app->on_exit();
    app.reset();  // before the window: the application's tasks may still ask for repaints
    return {};
}

}  // namespace launcher::gui
