// A launcher reduced to its launch section, for the test of what happens to the whole program:
// started with the launch flag and hide-after-launch set, it launches the game at once, and when
// the game exits with code 0 the program ends with status 0. It prints "hidden" and "visible" as
// its window changes, and "closed" when the event loop has ended.
//
// launch_harness <launcher dir> <java>: the instance "Survival" of the launch tests' modern
// document must be installed in the launcher directory.
#include <GLFW/glfw3.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>

#include "app/launch_state.hpp"
#include "gui/window.hpp"
#include "support/game_installation.hpp"
#include "support/launch_section_app.hpp"

namespace {

struct ReportingApp : test_support::LaunchSectionApp {
    using LaunchSectionApp::LaunchSectionApp;
    int visible = -1;

    void update(const launcher::tasks::GuiContext& context) override {
        const int now = glfwGetWindowAttrib(glfwGetCurrentContext(), GLFW_VISIBLE);
        if (now != visible) {
            std::printf("%s\n", now ? "visible" : "hidden");
            std::fflush(stdout);
            visible = now;
        }
        LaunchSectionApp::update(context);
    }
};

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) return 2;
    // Never hang a test run: a harness still here after a minute is ended by the alarm's signal.
    ::alarm(60);

    launcher::config::Config config;
    test_support::GameInstallation game{argv[1], test_support::launch_metadata("Survival", {test_support::kLaunchModernDocument})};
    game.select(config, "offline", argv[2]);
    config.hide_launcher_after_launch = true;

    auto window = launcher::gui::Window::open({.title = "Launch harness", .width = 670, .height = 450});
    if (!window) {
        std::fprintf(stderr, "%s\n", window.error().full_description().c_str());
        return 4;
    }
    {
        shared::runtime::Runtime runtime("launch-harness");
        launcher::app::JavaState java((*window)->context(), {});
        launcher::app::LaunchState launch((*window)->context(), true);
        launcher::app::LaunchFacts facts;
        facts.metadata = std::make_shared<const launcher::version::CompleteVersionMetadata>(game.metadata);
        facts.instance_status = launcher::version::InstanceStatus::UpToDate;
        facts.account = test_support::test_account();
        facts.java_status = launcher::app::JavaStatus::Installed;
        ReportingApp app(launch, java, config, runtime, facts);
        (*window)->run(app);
    }
    std::printf("closed\n");
    return 0;
}
