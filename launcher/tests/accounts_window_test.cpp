// The accounts section in a real window (Xvfb under scripts/test.sh): the frames are read back,
// and a few clicks go through the toolkit's mouse input.
#include <algorithm>
#include <chrono>
#include <functional>

#include <gtest/gtest.h>
#include <imgui.h>

#include "app/label_colour.hpp"
#include "gui/accounts_view.hpp"
#include "gui/widgets.hpp"
#include "support/accounts_fixture.hpp"
#include "support/window_fixture.hpp"
#include "utils/qr_code.hpp"

namespace launcher::app {
namespace {

using namespace std::chrono_literals;
using gui::RgbaImage;
using test_support::pixel;
namespace replies = test_support::replies;

bool close(std::array<int, 3> a, std::array<int, 3> b, int tolerance = 6) {
    return std::abs(a[0] - b[0]) <= tolerance && std::abs(a[1] - b[1]) <= tolerance && std::abs(a[2] - b[2]) <= tolerance;
}

// The main window's panel with the accounts row at its top and the floating windows over it.
struct AccountsApp : gui::App {
    test_support::AccountsWorld* world = nullptr;
    ImVec2 row_min, row_max;

    void update(const tasks::GuiContext&) override {
        ImGui::SetNextWindowPos(ImVec2(0, 0));
        ImGui::SetNextWindowSize(ImGui::GetIO().DisplaySize);
        ImGui::Begin("main", nullptr, ImGuiWindowFlags_NoDecoration);
        world->state->update(*world->runtime, world->config());
        row_min = ImGui::GetCursorScreenPos();
        row_max = ImVec2(row_min.x + ImGui::GetContentRegionAvail().x, row_min.y + 50);
        gui::render_accounts_section(*world->state, world->config(), *world->runtime, world->prescribed, world->dark_theme);
        ImGui::End();
    }
};

struct AccountsWindowTest : test_support::WindowTest {
    test_support::AccountsWorld world;
    AccountsApp app;

    void SetUp() override {
        WindowTest::SetUp();
        app.world = &world;
    }

    // Takes the pointer off the row, so that nothing there is drawn hovered.
    void pointer_away() {
        glfwSetCursorPos(glfwGetCurrentContext(), 600, 440);
        settled();
    }

    // Frames as the window would draw them, until `done` holds after one; returns that frame.
    RgbaImage frames_until(const std::function<bool()>& done) {
        const auto deadline = std::chrono::steady_clock::now() + 20s;
        while (true) {
            window->wait_events(20ms);
            RgbaImage shot = window->capture_frame(app);
            if (done() || std::chrono::steady_clock::now() > deadline) {
                EXPECT_TRUE(done());
                return shot;
            }
        }
    }
    // A few frames, so that the toolkit settles (auto-sized windows take one to find their size).
    RgbaImage settled() {
        for (int i = 0; i < 3; ++i) window->draw_frame(app);
        return window->capture_frame(app);
    }

    // Pixels of the row within `tolerance` of `colour`.
    int row_pixels_near(const RgbaImage& shot, std::array<int, 3> colour, int tolerance = 6) const {
        int count = 0;
        for (int y = static_cast<int>(app.row_min.y); y < static_cast<int>(app.row_max.y); ++y) {
            for (int x = static_cast<int>(app.row_min.x); x < static_cast<int>(app.row_max.x); ++x) {
                if (close(pixel(shot, x, y), colour, tolerance)) ++count;
            }
        }
        return count;
    }
};

// The bounding box of the pure black pixels: only a QR code draws them.
struct Box {
    int left = 1 << 30, top = 1 << 30, right = -1, bottom = -1;
    bool empty() const { return right < 0; }
};
Box black_pixels(const RgbaImage& shot) {
    Box box;
    for (int y = 0; y < shot.height; ++y) {
        for (int x = 0; x < shot.width; ++x) {
            if (pixel(shot, x, y) != std::array<int, 3>{0, 0, 0}) continue;
            box.left = std::min(box.left, x);
            box.top = std::min(box.top, y);
            box.right = std::max(box.right, x);
            box.bottom = std::max(box.bottom, y);
        }
    }
    return box;
}

std::array<int, 3> blend(const ImVec4& colour, float alpha, std::array<int, 3> under) {
    const auto mix = [&](float c, int u) { return static_cast<int>(std::lround(c * 255 * alpha + u * (1 - alpha))); };
    return {mix(colour.x, under[0]), mix(colour.y, under[1]), mix(colour.z, under[2])};
}

TEST_F(AccountsWindowTest, TheAccountLabelTakesItsStatusColourOnDarkAndLightThemes) {
    // A name of broad letters gives the label many pixels of its full colour.
    world.store(world.telegram(), "MMMMWWWW");
    world.select("Survival", world.telegram(), "MMMMWWWW");
    // Held until cancelled, then accepted.
    world.services.server.script("GET", test_support::kTgProfilePath, {test_support::stalled(), replies::user_info("MMMMWWWW")});
    AuthState& state = world.make_state(window->context());
    const auto check = [&](AuthStatus status, std::array<int, 3> dark, std::array<int, 3> light) {
        SCOPED_TRACE(static_cast<int>(status));
        ASSERT_EQ(state.status(), status);
        world.dark_theme = true;
        gui::use_launcher_style(ImGui::GetStyle());
        EXPECT_GT(row_pixels_near(settled(), dark), 20);
        world.dark_theme = false;
        ImGui::StyleColorsLight();
        EXPECT_GT(row_pixels_near(settled(), light), 20);
    };

    frames_until([&] { return world.services.server.count(test_support::kTgProfilePath) == 1; });
    check(AuthStatus::Authorizing, {173, 216, 230}, {0, 128, 128});
    state.abandon_sign_in(world.config(), *world.runtime);  // the sign-in ends: not signed in
    frames_until([&] { return !state.has_task(); });
    check(AuthStatus::Error, {255, 0, 0}, {128, 0, 0});
    state.refresh_account(world.config(), *world.runtime);  // the refresh button: accepted
    frames_until([&] { return !state.has_task(); });

    // Authorized: the stored half-transparent green as it shows over the window's background, the
    // one reading of every success green (on the light theme's white box it is outlined as well).
    ASSERT_EQ(state.status(), AuthStatus::Authorized);
    for (const bool dark : {true, false}) {
        world.dark_theme = dark;
        dark ? gui::use_launcher_style(ImGui::GetStyle()) : ImGui::StyleColorsLight();
        const ImVec4 green = gui::shown_over(kGreen.pick(dark), ImGui::GetStyleColorVec4(ImGuiCol_WindowBg));
        EXPECT_GT(row_pixels_near(settled(), {static_cast<int>(std::lround(green.x * 255)), static_cast<int>(std::lround(green.y * 255)),
                                              static_cast<int>(std::lround(green.z * 255))}),
                  20)
            << dark;
    }
    gui::use_launcher_style(ImGui::GetStyle());
}

TEST_F(AccountsWindowTest, ThePrescribedBackendsButtonIsDisabledWhileAnyTaskExists) {
    // The chosen account is a Microsoft one; the instance prescribes Telegram, with no account known.
    world.store(test_support::AccountsWorld::microsoft(), "Alex");
    world.select("Survival", test_support::AccountsWorld::microsoft(), "Alex");
    world.services.server.script("GET", test_support::kProfilePath, {test_support::stalled(), replies::minecraft_profile("Alex")});
    world.services.script_telegram_login();
    world.services.server.script("POST", test_support::kTgPollPath, {test_support::stalled()});
    world.prescribed = world.telegram();
    AuthState& state = world.make_state(window->context());
    const ImGuiStyle& style = ImGui::GetStyle();
    const auto fill = [&](const RgbaImage& shot) { return pixel(shot, static_cast<int>(app.row_min.x) + 6, static_cast<int>(app.row_min.y) + 6); };
    const auto background = [&](const RgbaImage& shot) { return pixel(shot, static_cast<int>(app.row_min.x) + 6, static_cast<int>(app.row_max.y) + 20); };
    const ImVec2 button_centre((app.row_min.x + app.row_max.x) / 2, app.row_min.y + 25);

    frames_until([&] { return world.services.server.count(test_support::kProfilePath) == 1; });
    RgbaImage shot = settled();
    const ImVec4 button = style.Colors[ImGuiCol_Button];
    EXPECT_TRUE(close(fill(shot), blend(button, button.w * style.DisabledAlpha, background(shot)))) << fill(shot)[0];
    click_at(ImVec2(app.row_min.x + 10, button_centre.y));
    settled();
    EXPECT_EQ(world.services.server.count(test_support::kTgInfoPath), 0U);  // a disabled button takes no click

    state.abandon_sign_in(world.config(), *world.runtime);  // the validation starts again and succeeds
    frames_until([&] { return !state.has_task(); });
    pointer_away();
    shot = settled();
    EXPECT_TRUE(close(fill(shot), blend(button, button.w, background(shot)))) << fill(shot)[0];
    click_at(ImVec2(app.row_min.x + 10, button_centre.y));
    frames_until([&] { return world.services.server.count(test_support::kTgInfoPath) == 1; });
    EXPECT_TRUE(state.has_task());
}

TEST_F(AccountsWindowTest, TheAuthorizationWindowShowsTheLinkAndItsCodeUntilTheResultOrCancel) {
    world.services.script_telegram_login();
    world.services.server.script("POST", test_support::kTgPollPath, {test_support::stalled(), test_support::stalled()});
    world.services.server.script("GET", test_support::kTgProfilePath, {replies::user_info("Nia")});
    world.select("Survival");
    world.prescribed = world.telegram();
    AuthState& state = world.make_state(window->context());
    const std::string link = "https://t.me/sorvel_bot?start=MARKER-login";
    const int symbol_side = (17 + 4 * utils::encode_qr_code(link).value().version) * utils::kQrModulePixels;

    // The sign-in button's click starts the sign-in; its prompt brings the window.
    settled();
    click_at(ImVec2((app.row_min.x + app.row_max.x) / 2, app.row_min.y + 25));
    frames_until([&] { return state.sign_in_prompt().has_value(); });
    RgbaImage shot = settled();
    const Box code = black_pixels(shot);
    ASSERT_FALSE(code.empty());
    EXPECT_NEAR(code.right - code.left + 1, symbol_side, 2);  // drawn at its own size
    EXPECT_NEAR(code.bottom - code.top + 1, symbol_side, 2);

    // The link sits right above the picture (whose quiet zone is white); a click opens it.
    const ImGuiStyle& style = ImGui::GetStyle();
    const float picture_top = static_cast<float>(code.top) - 4 * utils::kQrModulePixels;
    const float picture_left = static_cast<float>(code.left) - 4 * utils::kQrModulePixels;
    click_at(ImVec2(picture_left + 5, picture_top - style.ItemSpacing.y - ImGui::GetFontSize() / 2));
    settled();
    ASSERT_TRUE(world.opener.wait_for_calls(2));  // the sign-in opened it once by itself
    for (const auto& call : world.opener.calls()) EXPECT_EQ(call, std::vector<std::string>{link});

    // The answer arrives: the frame that takes the result shows no window any more.
    world.services.server.script("POST", test_support::kTgPollPath, {test_support::ScriptedReply{.body = R"({"user":{"access_token":"MARKER-tg"}})", .held = true}});
    state.abandon_sign_in(world.config(), *world.runtime);
    state.sign_in_with(world.config(), *world.runtime, *world.prescribed);
    frames_until([&] { return state.sign_in_prompt().has_value(); });
    world.services.server.release(test_support::kTgPollPath);
    shot = frames_until([&] { return !state.has_task(); });
    EXPECT_TRUE(black_pixels(shot).empty());
    EXPECT_EQ(state.status(), AuthStatus::Authorized);

    // "Cancel", right below the picture, takes the window away at the next frame.
    world.services.server.script("POST", test_support::kTgPollPath, {test_support::stalled()});
    state.add_account(world.config(), *world.runtime, world.prescribed);  // "+": the row has a known account now
    frames_until([&] { return state.sign_in_prompt().has_value(); });
    const Box again = black_pixels(settled());
    ASSERT_FALSE(again.empty());
    const float picture_bottom = static_cast<float>(again.bottom) + 4 * utils::kQrModulePixels;
    click_at(ImVec2(static_cast<float>(again.left), picture_bottom + style.ItemSpacing.y + ImGui::GetFrameHeight() / 2));
    window->draw_frame(app);  // the press
    window->draw_frame(app);  // the release: clicked
    EXPECT_FALSE(state.has_task());
    EXPECT_TRUE(black_pixels(window->capture_frame(app)).empty());
    EXPECT_EQ(state.status(), AuthStatus::Authorized);  // the chosen account stays confirmed
}

}  // namespace
}  // namespace launcher::app
