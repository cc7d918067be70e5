// Measures the window: the CPU cost of one frame with the progress bars drawn, the CPU an idle
// window uses, and how many frames a task that reports progress every millisecond causes.
// Run on an X server (xvfb-run -a bench/window_bench); see bench/README.md.
#include <time.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <memory>
#include <thread>

#include <imgui.h>

#include "tasks/progress_bar.hpp"
#include "gui/progress_bar_view.hpp"
#include "gui/fonts.hpp"
#include "gui/icons.hpp"
#include "gui/window.hpp"
#include "lang/lang_message.hpp"
#include "support/headless_context.hpp"

namespace {

using namespace std::chrono_literals;
using launcher::tasks::GuiProgressBar;
using launcher::config::Lang;
using launcher::tasks::GuiContext;
using launcher::lang::LangMessage;

double cpu_seconds(clockid_t clock) {
    timespec now{};
    clock_gettime(clock, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
}

// A frame shaped like the main window: a card with the instance row, two bars and big buttons.
struct MainWindowLike : launcher::gui::App {
    std::shared_ptr<GuiProgressBar> sync_bar, java_bar;
    std::atomic<int> frames = 0;

    void update(const GuiContext&) override {
        ++frames;
        const ImVec2 size = ImGui::GetIO().DisplaySize;
        ImGui::SetNextWindowPos(ImVec2(127, 100));
        ImGui::SetNextWindowSize(ImVec2(size.x - 254, size.y - 200));
        ImGui::Begin("main", nullptr, ImGuiWindowFlags_NoDecoration);
        ImGui::TextUnformatted(LangMessage(LangMessage::SelectInstance).to_string(Lang::Russian).c_str());
        launcher::gui::icon_button("📂");
        ImGui::SameLine();
        ImGui::Button("⚙");
        launcher::gui::render_progress_bar(*sync_bar, Lang::Russian);
        launcher::gui::render_progress_bar(*java_bar, Lang::Russian);
        ImGui::PushFont(launcher::gui::font(launcher::gui::FontStyle::Large));
        ImGui::Button(LangMessage(LangMessage::DownloadAndLaunch).to_string(Lang::Russian).c_str());
        ImGui::PopFont();
        ImGui::End();

        ImGui::SetNextWindowPos(ImVec2(0, size.y - 32));
        ImGui::SetNextWindowSize(ImVec2(size.x, 32));
        ImGui::Begin("bottom", nullptr, ImGuiWindowFlags_NoDecoration);
        launcher::gui::icon_button("🔄");
        ImGui::SameLine();
        ImGui::SetNextItemWidth(140);
        if (launcher::gui::begin_icon_combo("##lang", "🌐 Русский")) ImGui::EndCombo();
        ImGui::End();
    }
};

void frame_cost(launcher::gui::Window& window, MainWindowLike& app) {
    for (int i = 0; i < 60; ++i) window.draw_frame(app);  // warm-up: shaders, glyph caches
    constexpr int kFrames = 1000;
    const double process_start = cpu_seconds(CLOCK_PROCESS_CPUTIME_ID);
    const double thread_start = cpu_seconds(CLOCK_THREAD_CPUTIME_ID);
    const auto wall_start = std::chrono::steady_clock::now();
    for (int i = 0; i < kFrames; ++i) {
        app.sync_bar->inc(1);
        window.draw_frame(app);
    }
    const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - wall_start).count();
    std::printf("frame: %.3f ms CPU on the window thread, %.3f ms CPU in the whole process, %.3f ms wall (%d frames)\n",
                (cpu_seconds(CLOCK_THREAD_CPUTIME_ID) - thread_start) * 1e3 / kFrames,
                (cpu_seconds(CLOCK_PROCESS_CPUTIME_ID) - process_start) * 1e3 / kFrames, wall * 1e3 / kFrames, kFrames);
}

// The same frame built without a window: the toolkit's work alone, before any OpenGL call.
void build_cost(MainWindowLike& app) {
    const test_support::HeadlessContext imgui;
    const GuiContext context;
    auto build = [&] {
        ImGui::NewFrame();
        app.update(context);
        ImGui::Render();
    };
    for (int i = 0; i < 60; ++i) build();
    constexpr int kFrames = 1000;
    const double start = cpu_seconds(CLOCK_THREAD_CPUTIME_ID);
    for (int i = 0; i < kFrames; ++i) build();
    std::printf("frame built without drawing: %.3f ms CPU (%d frames)\n",
                (cpu_seconds(CLOCK_THREAD_CPUTIME_ID) - start) * 1e3 / kFrames, kFrames);
}

// Runs the real event loop while a driver thread measures an idle phase, then a phase in which a
// task reports progress every millisecond; prints frames drawn and CPU used in each.
void idle_and_busy(launcher::gui::Window& window, MainWindowLike& app) {
    constexpr auto kPhase = 3s;
    auto measure = [&](const char* what, auto&& phase) {
        const int frames = app.frames;
        const double cpu = cpu_seconds(CLOCK_PROCESS_CPUTIME_ID);
        phase();
        std::printf("%s for %lld s: %d frames, %.1f ms CPU in the whole process\n", what,
                    static_cast<long long>(kPhase.count()), app.frames - frames,
                    (cpu_seconds(CLOCK_PROCESS_CPUTIME_ID) - cpu) * 1e3);
    };
    std::jthread driver([&] {
        std::this_thread::sleep_for(300ms);  // the first frames after opening
        measure("idle", [&] { std::this_thread::sleep_for(kPhase); });
        measure("progress every 1 ms", [&] {
            const auto end = std::chrono::steady_clock::now() + kPhase;
            while (std::chrono::steady_clock::now() < end) {
                app.sync_bar->inc(1);
                std::this_thread::sleep_for(1ms);
            }
        });
        window.request_close();
    });
    window.run(app);
}

}  // namespace

int main() {
    auto opened = launcher::gui::Window::open({.title = "Window bench", .width = 670, .height = 450});
    if (!opened) {
        std::fprintf(stderr, "%s\n", opened.error().full_description().c_str());
        return 1;
    }
    auto window = std::move(opened).value();
    MainWindowLike app;
    app.sync_bar = std::make_shared<GuiProgressBar>(window->context());
    app.java_bar = std::make_shared<GuiProgressBar>(window->context());
    app.sync_bar->set_message(LangMessage::DownloadingFiles);
    app.sync_bar->set_length(100000);
    app.java_bar->set_message(LangMessage::DownloadingJava);
    app.java_bar->set_unit({"MB", 1048576});
    app.java_bar->set_length(200 * 1048576);
    app.java_bar->inc(77 * 1048576);

    frame_cost(*window, app);
    build_cost(app);
    idle_and_busy(*window, app);
    return 0;
}
