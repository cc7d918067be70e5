#pragma once

// The launch section alone in a window, as the main window's central area draws it, for window
// tests and the launch harness.

#include <imgui.h>

#include "app/launch_state.hpp"
#include "gui/app.hpp"
#include "gui/launch_view.hpp"

namespace test_support {

// Counts what the section asks of the synchronisation and the Java download.
struct RecordingLaunchActions : launcher::app::LaunchActions {
    int syncs = 0;
    int sync_cancels = 0;
    int java_downloads = 0;
    int java_cancels = 0;
    void schedule_sync(const launcher::app::SharedMetadata&) override { ++syncs; }
    void cancel_sync() override { ++sync_cancels; }
    void download_java(const launcher::app::SharedMetadata&) override { ++java_downloads; }
    void cancel_java_download() override { ++java_cancels; }
};

struct LaunchSectionApp : launcher::gui::App {
    launcher::app::LaunchState& launch;
    launcher::app::JavaState& java;
    launcher::config::Config& config;
    shared::runtime::Runtime& runtime;
    launcher::app::LaunchFacts facts;
    bool dark_theme = true;
    RecordingLaunchActions actions;

    // Where the section began, and the last item it drew (the row's last button).
    ImVec2 section_min, last_item_min, last_item_max;

    LaunchSectionApp(launcher::app::LaunchState& launch_state, launcher::app::JavaState& java_state,
                     launcher::config::Config& launcher_config, shared::runtime::Runtime& window_runtime,
                     launcher::app::LaunchFacts section_facts)
        : launch(launch_state), java(java_state), config(launcher_config), runtime(window_runtime), facts(std::move(section_facts)) {}

    void update(const launcher::tasks::GuiContext&) override {
        ImGui::SetNextWindowPos(ImVec2(0, 0));
        ImGui::SetNextWindowSize(ImGui::GetIO().DisplaySize);
        ImGui::Begin("##central", nullptr, ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoBringToFrontOnFocus);
        section_min = ImGui::GetCursorScreenPos();
        launcher::gui::render_launch_section(launch, facts, actions, java, config, runtime, dark_theme);
        last_item_min = ImGui::GetItemRectMin();
        last_item_max = ImGui::GetItemRectMax();
        ImGui::End();
    }
};

}  // namespace test_support
