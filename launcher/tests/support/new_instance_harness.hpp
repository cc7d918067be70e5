#pragma once

#include <atomic>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "app/new_instance_state.hpp"
#include "runtime/runtime.hpp"
#include "support/eventually.hpp"
#include "support/fake_new_instance_services.hpp"
#include "support/form_recorder.hpp"
#include "support/launcher_dirs.hpp"

namespace test_support {

// The new-instance window's state as the main window holds it, against the loopback services,
// with a launcher directory of its own. A test sets up faults on `services`, publishes the
// catalogues and then starts the state (which fetches at once).
struct NewInstanceHarness {
    LauncherDirs dirs;
    std::unique_ptr<FakeNewInstanceServices> services = std::make_unique<FakeNewInstanceServices>();
    std::unique_ptr<shared::runtime::Runtime> runtime = std::make_unique<shared::runtime::Runtime>("new-instance-test");
    std::atomic<int> repaints = 0;
    launcher::tasks::GuiContext gui{[this] { ++repaints; }};
    std::optional<launcher::app::NewInstanceState> state;  // last: dropped first, cancelling its tasks

    launcher::app::NewInstanceEndpoints endpoints() const { return {services->version_list_url(), services->loaders.endpoints()}; }

    void start() { start(endpoints()); }
    void start(launcher::app::NewInstanceEndpoints with) { state.emplace(*runtime, gui, std::move(with)); }
    void start_with_catalogues() {
        services->publish_catalogues();
        start();
    }

    // One frame: the results taken, then the window's contents as lines.
    std::vector<std::string> frame(FormInput input = {}, const std::vector<std::string>& taken_names = {},
                                   launcher::config::Lang lang = launcher::config::Lang::English) {
        state->poll_metadata_tasks();
        FormRecorder recorder(std::move(input));
        state->render_window(recorder, lang, launcher::app::TakenNames{taken_names}, dirs.config);
        return recorder.lines;
    }
    // Frames until no catalogue fetch runs any more; the last frame's lines.
    std::vector<std::string> settle(const std::vector<std::string>& taken_names = {}) {
        std::vector<std::string> lines;
        EXPECT_TRUE(eventually([&] {
            lines = frame({}, taken_names);
            return !state->has_all_versions_task() && !state->has_per_version_task();
        }));
        return lines;
    }
    // Picks a game version and waits for its Fabric list.
    std::vector<std::string> choose_game_version(const std::string& version) {
        frame({.picks = {{"game_version", version}}});
        return settle();
    }
};

}  // namespace test_support
