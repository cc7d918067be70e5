/*
 * Checks how shell::UnifiedApp goes from the updater screen to the main window inside one native
 * window. Each test builds the app from the fixture's gui and setup(); with the updater on, it
 * drives the updater until its state settles and then calls finish_updater_frame(gui), which
 * returns true in the frame that makes the switch. Window commands collect in the shared gui until
 * take_commands() drains them, so when the queue is drained decides what a comparison sees.
 */
#include "shell/unified_app.hpp"

#include <gtest/gtest.h>

#include "support/eventually.hpp"
#include "support/fake_update_service.hpp"
#include "support/main_window_fixture.hpp"

namespace launcher::app {
namespace {

using test_support::eventually;
using test_support::FakeUpdateService;

struct UnifiedAppTest : ::testing::Test, test_support::MainWindowFixture {
    FakeUpdateService updates;

    // Russian is set before the config is handed over, so the language checks on the updater and
    // the launcher prove that this config reached them.
    shell::UnifiedAppSetup setup(bool run_updater) {
        dirs.config.lang = config::Lang::Russian;
        return {.config = dirs.config,
                .launch = true,
                .run_updater = run_updater,
                .updater = {.endpoints = updates.endpoints(), .build_id = std::string(build_settings::build_id), .restart_arguments = {}},
                .services = services()};
    }
    // Frames of the updater screen until it says it is done, then the switch.
    void run_updater_until_done(shell::UnifiedApp& unified) {
        // A failed ASSERT here only leaves this helper; the calling test carries on.
        ASSERT_TRUE(eventually([&] {
            (void)unified.updater()->frame();
            return !unified.updater()->show();
        }));
    }

    // The main window is the screen for good, built with the configuration and the launch switch.
    static void expect_main_window(shell::UnifiedApp& unified) {
        EXPECT_TRUE(unified.launcher_active());
        EXPECT_EQ(unified.updater(), nullptr);
        // Must be an ASSERT because the next lines dereference the pointer.
        ASSERT_NE(unified.launcher(), nullptr);
        EXPECT_EQ(unified.launcher()->config.lang, config::Lang::Russian);
        EXPECT_TRUE(unified.launcher()->launch_state.launch_on_start());
        EXPECT_FALSE(unified.exits_at_once_on_close());
        EXPECT_FALSE(unified.updater_background());
    }
};

TEST_F(UnifiedAppTest, WithoutTheUpdaterTheMainWindowIsThereFromTheStart) {
    shell::UnifiedApp unified(gui, setup(false));
    expect_main_window(unified);
    EXPECT_FALSE(unified.finish_updater_frame(gui));
    EXPECT_TRUE(gui.take_commands().empty());  // the window keeps the options it was opened with
}

TEST_F(UnifiedAppTest, TheSwitchReshapesTheWindowAroundItsCentreThenBuildsTheMainWindow) {
    // Offers the id the app itself was built with, so the updater ends without installing
    // anything, despite the trailing newline.
    updates.version(std::string(build_settings::build_id) + "\n");
    struct Case {
        const char* name;
        std::optional<tasks::OuterRect> outer;
        std::vector<tasks::WindowCommand> commands;
    };
    const std::vector<tasks::WindowCommand> reshape{tasks::SetInnerSize{670, 450}, tasks::SetResizable{false}, tasks::SetTitle{"Sorvel Launcher"}};
    // Keeps the centre at (650, 475): growing 300x150 to 670x450 shifts the corner by (670 - 300)
    // / 2 = 185 and (450 - 150) / 2 = 150, giving (315, 250).
    std::vector<tasks::WindowCommand> moved{tasks::SetOuterPosition{500 - 185, 400 - 150}};
    moved.insert(moved.end(), reshape.begin(), reshape.end());
    // With no known position there is no centre to keep, so the move is left out and the rest
    // stays the same.
    for (const Case& c : {Case{"position known", tasks::OuterRect{500, 400, 300, 150}, moved}, Case{"position unknown", std::nullopt, reshape}}) {
        SCOPED_TRACE(c.name);
        gui.set_outer_rect(c.outer);
        shell::UnifiedApp unified(gui, setup(true));
        EXPECT_FALSE(unified.launcher_active());
        EXPECT_EQ(unified.launcher(), nullptr);
        EXPECT_EQ(unified.updater()->lang(), config::Lang::Russian);
        EXPECT_TRUE(unified.exits_at_once_on_close());
        EXPECT_TRUE(unified.updater_background());
        EXPECT_FALSE(unified.finish_updater_frame(gui));  // still checking

        run_updater_until_done(unified);
        (void)gui.take_commands();
        // The queue was emptied just before, so the comparison, which also checks order, covers
        // only what the switch sends.
        EXPECT_TRUE(unified.finish_updater_frame(gui));
        EXPECT_EQ(gui.take_commands(), c.commands);
        expect_main_window(unified);
        EXPECT_FALSE(unified.finish_updater_frame(gui));  // once only
        EXPECT_TRUE(gui.take_commands().empty());
    }
}

TEST_F(UnifiedAppTest, TheProceedButtonSwitchesInItsFrame) {
    shell::UnifiedApp unified(gui, setup(true));  // the update service has no version file: an error
    // Waits on status() instead of show(), since after an error the updater stays up until
    // proceed() is called.
    ASSERT_TRUE(eventually([&] {
        (void)unified.updater()->frame();
        return unified.updater()->status() != update_app::UpdateStatus::Checking;
    }));
    EXPECT_FALSE(unified.finish_updater_frame(gui));
    // No frame() runs between the click and the finish, so the switch may not need another updater
    // frame.
    unified.updater()->proceed();
    EXPECT_TRUE(unified.finish_updater_frame(gui));
    EXPECT_NE(unified.launcher(), nullptr);
}

}  // namespace
}  // namespace launcher::app
