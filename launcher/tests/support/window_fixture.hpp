#pragma once

// A real window on the X server of $DISPLAY (Xvfb under scripts/test.sh) for tests that draw
// frames and read them back or click into them.

#include <GLFW/glfw3.h>
#include <imgui.h>
#include <imgui_impl_glfw.h>

#include <array>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "gui/window.hpp"
#include "support/display.hpp"
#include "support/drawn_items.hpp"

namespace test_support {

// The red, green and blue of one pixel of a captured frame.
inline std::array<int, 3> pixel(const launcher::gui::RgbaImage& image, int x, int y) {
    const auto* p = &image.pixels[static_cast<std::size_t>((y * image.width + x) * 4)];
    return {p[0], p[1], p[2]};
}

// Whether a pixel shows the colour (within a little rounding).
inline bool near(std::array<int, 3> a, const ImVec4& colour) {
    return std::abs(a[0] - static_cast<int>(colour.x * 255)) <= 8 && std::abs(a[1] - static_cast<int>(colour.y * 255)) <= 8 &&
           std::abs(a[2] - static_cast<int>(colour.z * 255)) <= 8;
}

// The test is skipped only when there is no X server. Every frame's interactive items are
// recorded and their identities checked (DrawnItems).
struct WindowTest : ::testing::Test {
    std::unique_ptr<launcher::gui::Window> window;
    std::unique_ptr<DrawnItems> items;  // released before the window

    void SetUp() override {
        if (!have_display()) GTEST_SKIP() << "no X server: DISPLAY is not set";
        auto opened = launcher::gui::Window::open({.title = "Window test", .width = 670, .height = 450});
        if (!opened) {
            const std::string why = opened.error().full_description();
            if (why.find("Failed to open display") != std::string::npos) GTEST_SKIP() << "no X server: " << why;
            FAIL() << why;
        }
        window = std::move(opened).value();
        items = std::make_unique<DrawnItems>(ImGui::GetCurrentContext());
    }

    // Moves the pointer to `point` (window coordinates) and presses the left button there, as the
    // user would: the next frame sees the press, the one after it the release, which is when a
    // button reports its click.
    //
    // The toolkit reads the pointer only while the window has the focus, and the X server gives
    // it (and maps a new window) in its own time: on a loaded machine a press right after the
    // window opened would land nowhere. So the press waits until the server reports both.
    void click_at(ImVec2 point) {
        point = ImVec2(std::floor(point.x), std::floor(point.y));  // the pointer lands on whole pixels
        GLFWwindow* native = glfwGetCurrentContext();
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        const auto pointer_at = [&] {
            double x = 0, y = 0;
            glfwGetCursorPos(native, &x, &y);
            return std::lround(x) == std::lround(point.x) && std::lround(y) == std::lround(point.y);
        };
        while (std::chrono::steady_clock::now() < deadline) {
            if (glfwGetWindowAttrib(native, GLFW_FOCUSED) == 0) glfwFocusWindow(native);
            glfwSetCursorPos(native, point.x, point.y);
            if (glfwGetWindowAttrib(native, GLFW_FOCUSED) != 0 && pointer_at()) break;
            glfwWaitEventsTimeout(0.02);
        }
        ASSERT_NE(glfwGetWindowAttrib(native, GLFW_FOCUSED), 0) << "the window never got the focus";
        ImGui_ImplGlfw_MouseButtonCallback(native, GLFW_MOUSE_BUTTON_LEFT, GLFW_PRESS, 0);
    }
};

}  // namespace test_support
