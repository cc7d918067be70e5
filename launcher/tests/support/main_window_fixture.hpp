#pragma once

// The main window among its outside services: a launcher directory with its configuration, the
// launcher service, the account services, the Java package service, a private PATH (so only the
// test's own java, zenity and xdg-open are found), Java runtimes searched in one test directory,
// and a machine of 16384 MiB. Frames run the main window's logic in the frame's order without a
// display, or drawn headless through the toolkit.

#include <atomic>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <imgui.h>
#include <nlohmann/json.hpp>

#include "app/launcher_app.hpp"
#include "gui/bottom_bar_view.hpp"
#include "gui/main_window_view.hpp"
#include "support/eventually.hpp"
#include "support/fake_auth_services.hpp"
#include "support/fake_java.hpp"
#include "support/fake_java_packages.hpp"
#include "support/fake_launcher_service.hpp"
#include "support/frames_until.hpp"
#include "support/headless_imgui.hpp"
#include "support/launcher_dirs.hpp"

namespace test_support {

inline constexpr std::uint64_t kMachineMebibytes = 16384;

class MainWindowFixture {
public:
    TempDir tools;  // bin/ is the whole PATH; jvms/ holds the runtimes the Java search finds
    LauncherDirs dirs;  // after every TempDir: it moves TMPDIR into itself
    ScopedEnv path{"PATH", (tools / "bin").string()};
    FakeLauncherService service;
    FakeAuthServices auth;
    TestServer package_server;
    FakeJavaPackages packages{package_server};
    std::atomic<int> repaints = 0;
    launcher::tasks::GuiContext gui{[this] { ++repaints; }};
    std::unique_ptr<launcher::app::LauncherApp> app;

    MainWindowFixture() {
        std::filesystem::create_directories(tools / "bin");
        std::filesystem::create_directories(dirs.home / "tmp");  // TMPDIR, for the test's own TempDirs too
    }

    launcher::app::LauncherServices services(launcher::version::SyncSetup sync = {}) const {
        return {.launcher_service_base_url = service.base_url(),
                .auth = auth.settings(),
                .sync = std::move(sync),
                .java = {{{tools / "jvms", "", ""}}, {packages.base_url(), "linux", "x64"}},
                .new_instance = offline_catalogues(),
                .total_memory_kib = kMachineMebibytes * 1024};
    }
    // The new-instance window's catalogues are offline unless a test serves them.
    static launcher::app::NewInstanceEndpoints offline_catalogues() {
        const std::string offline = offline_url("");
        return {offline + "/version_manifest_v2.json", {offline, offline, offline, offline, offline}};
    }
    // The main window as LauncherApp::new builds it, from the configuration as it stands.
    launcher::app::LauncherApp& open(launcher::version::SyncSetup sync = {}, bool launch = false) {
        return open_with(services(std::move(sync)), launch);
    }
    launcher::app::LauncherApp& open_with(launcher::app::LauncherServices services, bool launch = false) {
        app = std::make_unique<launcher::app::LauncherApp>(gui, dirs.config, launch, std::move(services));
        return *app;
    }

    // A runtime of `major` the Java search finds.
    void install_java(const std::string& major) { write_fake_java(tools / "jvms" / major / "bin" / "java", reporting(major + ".0.9")); }
    // A zenity on the PATH (the file dialog) that records its arguments in "zenity-args", prints
    // `chosen` and exits with `status`.
    void fake_zenity(const std::string& chosen, int status) {
        const std::filesystem::path script = tools / "bin/zenity";
        write_all(script, "#!/bin/sh\nprintf '%s\\n' \"$@\" > '" + (tools / "zenity-args").string() + "'\nprintf '%s\\n' '" + chosen +
                              "'\nexit " + std::to_string(status) + "\n");
        std::filesystem::permissions(script, std::filesystem::perms::owner_all);
    }

    // Publishes the instances (name and document), each its own chain of one document, in this
    // order in the manifest.
    std::vector<shared::version::VersionInfo> publish(const std::vector<std::pair<std::string, nlohmann::json>>& instances,
                                                      const std::optional<nlohmann::json>& extra = std::nullopt) {
        std::vector<shared::version::VersionInfo> entries;
        for (const auto& [name, document] : instances) entries.push_back(service.publish_instance({document}, name, extra));
        service.publish_manifest(entries);
        return entries;
    }

    // One frame of the central area's logic, in the frame's order (nothing drawn).
    void frame() {
        app->take_manifest_result();
        app->take_created_instance();
        app->auth_state.update(*app->runtime, app->config);
        app->take_selected_results();
    }
    // Frames until one runs in the state `done` describes (false after the waiting time).
    template <class Done>
    bool frames_until(Done&& done) {
        return test_support::frames_until([&] { frame(); }, done);
    }
    // Frames until no instance-list, metadata or Java check task is left.
    bool settle() {
        return frames_until([&] {
            return !app->manifest_state.is_fetching() && !app->metadata_state.is_fetching() && !app->java_state.has_check_task();
        });
    }

    launcher::config::Config saved_config() const { return launcher::config::Config::load().value(); }
    launcher::app::SharedMetadata selected_metadata() const { return app->metadata_state.get_version_metadata(app->config); }
};

// The same, with frames drawn through the toolkit (no display): the bottom bar, then the central
// area, each in a panel of its own.
class DrawnMainWindow : public MainWindowFixture {
public:
    HeadlessImGui imgui;
    bool dark_theme = true;

    void drawn_frame() {
        imgui.frame([&] {
            ImGui::SetNextWindowPos(ImVec2(0, 410));
            ImGui::SetNextWindowSize(ImVec2(670, 40));
            ImGui::Begin("bottom", nullptr, ImGuiWindowFlags_NoDecoration);
            launcher::gui::render_bottom_bar(*app);
            ImGui::End();
            ImGui::SetNextWindowPos(ImVec2(0, 0));
            ImGui::SetNextWindowSize(ImVec2(670, 410));
            ImGui::Begin("central", nullptr, ImGuiWindowFlags_NoDecoration);
            launcher::gui::render_main_window(*app, dark_theme);
            ImGui::End();
        });
    }
};

}  // namespace test_support
