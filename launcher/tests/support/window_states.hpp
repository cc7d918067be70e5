#pragma once

#include <atomic>
#include <memory>

#include <gtest/gtest.h>

#include "app/manifest_state.hpp"
#include "tasks/gui_context.hpp"
#include "runtime/runtime.hpp"
#include "support/eventually.hpp"
#include "support/fake_launcher_service.hpp"
#include "support/launcher_dirs.hpp"
#include "version/instance_storage.hpp"

namespace test_support {

// What the main window holds around its states, beside a fake launcher service: directories and
// configuration, a runtime, a window context that counts repaint requests, the instance list.
struct WindowStates {
    LauncherDirs dirs;
    FakeLauncherService service;
    std::unique_ptr<shared::runtime::Runtime> runtime = std::make_unique<shared::runtime::Runtime>("test");
    std::atomic<int> repaints = 0;
    launcher::tasks::GuiContext gui{[this] { ++repaints; }};
    launcher::version::InstanceStorage instances = launcher::version::InstanceStorage::load(dirs.config, *runtime);

    // Runs frames until one takes the manifest fetch's result; returns what that frame must do.
    launcher::app::ManifestState::Next take_manifest_result(launcher::app::ManifestState& manifest) {
        auto next = launcher::app::ManifestState::Next::Nothing;
        EXPECT_TRUE(eventually([&] {
            next = manifest.update(dirs.config, instances);
            return !manifest.is_fetching();
        }));
        return next;
    }
    launcher::app::ManifestState::Next fetch_manifest(launcher::app::ManifestState& manifest) {
        manifest.set_fetch_task(*runtime, gui);
        return take_manifest_result(manifest);
    }
};

}  // namespace test_support
