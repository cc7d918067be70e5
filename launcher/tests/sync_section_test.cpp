/*
 * Draws the synchronisation section in real frames, clicks its items through the toolkit's input,
 * and checks both the shared state object and which windows the last frame drew. SetUp serves one
 * instance, takes its manifest entry and loads its metadata, so each test starts with a record
 * ready to synchronise. The tests open the sync window through the state and do the rest by
 * clicking. A state change shows among the drawn windows only after another frame, hence the frame
 * before each such check.
 */
#include "gui/instance_sync_view.hpp"

#include <gtest/gtest.h>

#include "support/fake_game.hpp"
#include "support/headless_imgui.hpp"
#include "support/window_states.hpp"

namespace launcher::gui {
namespace {

using app::InstanceSyncState;
using app::InstanceSyncStatus;
using app::MetadataState;
using test_support::eventually;
using test_support::FakeGame;

// The synchronisation section drawn in a panel, frame by frame, without a display; clicks go
// through the toolkit's input.
struct SyncSectionTest : ::testing::Test, test_support::WindowStates {
    test_support::HeadlessImGui imgui;
    // Base classes are constructed before these members, so service and gui already exist when the
    // initialisers use them; game comes before state because state takes its setup.
    FakeGame game{service};
    app::ManifestState manifest{service.base_url()};
    MetadataState metadata;
    InstanceSyncState state{gui, game.setup()};

    void SetUp() override {
        service.publish_manifest({service.publish_instance({game.document}, "Test")});
        (void)fetch_manifest(manifest);
        // Must equal the name published above and be set before the metadata task starts, which
        // receives this configuration.
        dirs.config.selected_instance_name = "Test";
        metadata.set_metadata_task(dirs.config, instances, *runtime, gui);
        ASSERT_TRUE(eventually([&] {
            (void)metadata.update(dirs.config, instances, manifest);
            return !metadata.is_fetching();
        }));
    }

    void frame() {
        ImGui::NewFrame();
        ImGui::SetNextWindowPos(ImVec2(0, 0));
        ImGui::SetNextWindowSize(ImGui::GetIO().DisplaySize);
        ImGui::Begin("main", nullptr, ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoBringToFrontOnFocus);
        render_sync_section(state, metadata, dirs.config, *runtime, gui, true);
        ImGui::End();
        ImGui::EndFrame();
    }
    // The window with identity `name` once it has found its size (an auto-sized window takes a few frames).
    ImGuiWindow* settled_window(const char* name) {
        for (int settle = 0; settle < 3; ++settle) frame();
        return test_support::drawn_window(name);
    }
    // Clicks the item called `label` in the window with identity `window_name`.
    void click(const char* window_name, const char* label) {
        ImGuiWindow* window = settled_window(window_name);
        ASSERT_NE(window, nullptr) << window_name;
        // Between frames the window's ID stack holds just the window's own ID, so GetID matches
        // items drawn outside any nested ID scope; "#CLOSE" is the toolkit's name for the title
        // bar's close button.
        const auto at = test_support::find_item([this] { frame(); }, window->GetID(label), window->Rect());
        ASSERT_TRUE(at) << label;
        test_support::click([this] { frame(); }, *at);
    }
};

TEST_F(SyncSectionTest, TheSyncWindowTakesTheChoiceAndStartsAForcedRun) {
    state.apply_metadata_verdict(true);
    state.press_sync_button(*runtime, metadata, dirs.config, gui);
    ASSERT_TRUE(state.sync_window_open());

    click("###sync_instance", "Overwrite optional files");
    EXPECT_TRUE(state.force_overwrite());
    click("###sync_instance", "#CLOSE");
    EXPECT_FALSE(state.sync_window_open());
    frame();
    EXPECT_EQ(test_support::drawn_window("###sync_instance"), nullptr);

    state.press_sync_button(*runtime, metadata, dirs.config, gui);
    // The choice made before closing the window is still there when it opens again.
    EXPECT_TRUE(state.force_overwrite());
    // With the agent's request held, the run cannot complete before the checks below see it in
    // progress.
    service.hold_next_request(std::string(FakeGame::kAgentPath));
    click("###sync_instance", "Sync instance");
    EXPECT_TRUE(state.is_syncing());
    EXPECT_FALSE(state.sync_window_open());
    frame();
    EXPECT_EQ(test_support::drawn_window("###sync_instance"), nullptr);
    EXPECT_NE(test_support::drawn_window("###sync_progress"), nullptr);

    // Cancelled: the progress window stays until the result is taken.
    click("###sync_progress", "Cancel download");
    service.release_held_requests();
    frame();
    EXPECT_NE(test_support::drawn_window("###sync_progress"), nullptr);
    state.update(dirs.config, instances, *runtime);
    frame();
    EXPECT_EQ(test_support::drawn_window("###sync_progress"), nullptr);
    EXPECT_EQ(state.status(), InstanceSyncStatus::NotSynced);
}

TEST_F(SyncSectionTest, WithoutACachedRecordTheWindowsButtonDoesNothing) {
    state.apply_metadata_verdict(true);
    state.press_sync_button(*runtime, metadata, dirs.config, gui);
    // Cleared after the window opened, so the click meets an open window with no record behind it.
    metadata.clear();
    click("###sync_instance", "Sync instance");
    EXPECT_FALSE(state.is_syncing());
    EXPECT_TRUE(state.sync_window_open());
}

}  // namespace
}  // namespace launcher::gui
