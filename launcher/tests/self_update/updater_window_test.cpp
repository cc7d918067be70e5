// The updater screen in the window's own event loop while a downloaded copy starts, with no
// input: the window draws on while the updating launcher waits for the new copy, and the frame
// drawn when the replacement ends shows where it ended (the window closes after a hand-over; a
// failure stays with its proceed button).
#include <atomic>
#include <filesystem>
#include <mutex>
#include <string>
#include <thread>

#include <gtest/gtest.h>

#include "gui/unified_app_view.hpp"
#include "support/archive_writer.hpp"
#include "support/fake_update_service.hpp"
#include "support/gate.hpp"
#include "support/window_fixture.hpp"

namespace launcher::gui {
namespace {

namespace fs = std::filesystem;
using test_support::ArchiveEntry;

// The window application from its updater screen on, keeping the texts of the last frame.
struct LoopedUpdater : App {
    UnifiedAppWindow app;
    std::atomic<int> frames = 0;
    std::mutex mutex;
    std::string texts;

    LoopedUpdater(const tasks::GuiContext& context, shell::UnifiedAppSetup setup) : app(context, std::move(setup)) {}

    void update(const tasks::GuiContext& context) override {
        app.update(context);
        std::lock_guard lock(mutex);
        texts = test_support::DrawnItems::current()->texts_so_far();
        ++frames;
    }
    std::array<float, 4> clear_color(const ImGuiStyle& style) const override { return app.clear_color(style); }

    std::string last_texts() {
        std::lock_guard lock(mutex);
        return texts;
    }
};

struct UpdaterWindowTest : test_support::WindowTest {
    test_support::TempDir root;
    fs::path installed = root / "sorvel_launcher";
    test_support::FakeUpdateService service;
    test_support::Gate gate{root / "gate"};
    test_support::ScopedEnv gate_env{"GATE", gate.path().string()};

    // An installed copy and a new one whose executable waits at the gate, then does `then`.
    shell::UnifiedAppSetup setup(const std::string& then) {
        fs::create_directories(installed);
        test_support::write_all(installed / "launcher", "the old copy");
        service.version("a newer build\n");
        const std::string stub = "#!/bin/sh\n" + test_support::Gate::shell_function() + "passes \"$GATE\"\n" + then + "\n";
        service.archive(test_support::write_archive({ArchiveEntry::file("update/launcher", stub, 0755)}));
        return {.config = {},
                .launch = false,
                .run_updater = true,
                .updater = {.endpoints = service.endpoints(),
                            .build_id = "",
                            .restart_arguments = {},
                            .after_update = false,
                            .replace = {.executable = installed / "launcher", .start_limit = std::chrono::seconds(60)}},
                .services = {}};
    }

    // Runs the window's loop until it ends by itself or a frame shows `until` (at most 30 s after
    // the gate opens); meanwhile, once the new copy waits at the gate, a repaint asked for is
    // drawn before the gate opens.
    void run_loop(LoopedUpdater& looped, const std::string& until) {
        std::atomic<bool> ended = false;
        std::atomic<bool> drawn_while_waiting = false;
        std::thread watcher([&] {
            if (gate.arrival()) {
                const int before = looped.frames;
                window->context().request_repaint();
                drawn_while_waiting = test_support::eventually([&] { return looped.frames > before; });
                gate.release();
                test_support::eventually(
                    [&] { return ended || (!until.empty() && looped.last_texts().find(until) != std::string::npos); },
                    std::chrono::seconds(30));
            }
            if (!ended) window->request_close();
        });
        window->run(looped);
        ended = true;
        watcher.join();
        EXPECT_TRUE(drawn_while_waiting);
    }

    bool staging_left() const {
        for (const auto& entry : fs::directory_iterator(root.path())) {
            if (entry.path().filename().string().starts_with(".sorvel_launcher_update-")) return true;
        }
        return false;
    }
};

TEST_F(UpdaterWindowTest, TheWindowDrawsWhileTheNewCopyStartsAndClosesOnceItHasTakenOver) {
    LoopedUpdater looped(window->context(), setup("printf 1 >&3"));
    run_loop(looped, "");

    EXPECT_TRUE(looped.app.app().updater()->handed_over());
    EXPECT_NE(looped.last_texts().find("Launching..."), std::string::npos) << looped.last_texts();
    EXPECT_NE(test_support::read_all(installed / "launcher"), "the old copy");
    EXPECT_FALSE(staging_left());
}

TEST_F(UpdaterWindowTest, TheWindowDrawsWhileTheNewCopyStartsAndShowsWhyItDidNot) {
    LoopedUpdater looped(window->context(), setup("exit 1"));
    run_loop(looped, "Proceed to launcher");

    const std::string texts = looped.last_texts();
    EXPECT_NE(texts.find("Error downloading update"), std::string::npos) << texts;
    EXPECT_FALSE(looped.app.app().updater()->handed_over());
    EXPECT_EQ(test_support::read_all(installed / "launcher"), "the old copy");
    EXPECT_FALSE(staging_left());
}

}  // namespace
}  // namespace launcher::gui
