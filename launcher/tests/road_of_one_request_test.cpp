// The road of one request, through the launcher's own binary under the X server: started with the
// launch switch, it selects the only published instance, synchronises it, signs the chosen account
// in, finds Java, starts the game (FakeGame on the machine's JVM) and ends after the game ends.
#include <gtest/gtest.h>

#include <build_settings.hpp>
#include <nlohmann/json.hpp>

#include "auth/auth_storage.hpp"
#include "config/runtime_config.hpp"
#include "json/json.hpp"
#include "support/fake_game_instance.hpp"
#include "support/fake_launcher_service.hpp"
#include "support/game_installation.hpp"
#include "support/launcher_process.hpp"
#include "version/instance_storage.hpp"

namespace {

namespace fs = std::filesystem;
using test_support::LauncherProcess;
using test_support::ScopedEnv;

TEST(RealLauncher, LaunchesTheOnlyPublishedInstanceWithTheChosenAccountAndEndsAfterTheGame) {
    if (!test_support::have_display()) GTEST_SKIP() << "no X server: DISPLAY is not set";
#if !LAUNCHER_SETTINGS_FROM_ENVIRONMENT
    GTEST_SKIP() << "the launcher reaches the test's services only in a build with -DLAUNCHER_SETTINGS_FROM_ENVIRONMENT=ON";
#endif
    // The operator's service with one instance; the official files beside it: the game as the
    // client jar, an empty asset index, and the authentication agent.
    test_support::FakeLauncherService service;
    const test_support::Published agent = service.publish("/official/authlib-injector.jar", "authentication agent");
    const nlohmann::json document = test_support::fake_game_document(
        service, "road-1.0", {"--username", "${auth_player_name}", "--uuid", "${auth_uuid}", "--gameDir", "${game_directory}"});
    service.publish_manifest({service.publish_instance({document}, "Survival")});

    LauncherProcess launcher;
    launcher.addresses["LAUNCHER_SERVICE_BASE_URL"] = service.base_url();
    launcher.addresses["LAUNCHER_AUTHLIB_INJECTOR_URL"] = agent.url;
    launcher.save_offline_player("Survival");
    ScopedEnv marker("LAUNCHER_DEV", "");
    ScopedEnv authlib_sha1("LAUNCHER_AUTHLIB_INJECTOR_SHA1", agent.sha1);
    launcher.start({"--launch"});

    const fs::path instance_dir = launcher.data_dir / "instances/Survival";
    const bool played = test_support::FakeGameReport::written(instance_dir);
    const auto status = launcher.wait_for_exit();
    ASSERT_TRUE(played) << launcher.log();
    const auto report = test_support::FakeGameReport::read(instance_dir);
    EXPECT_EQ(report.args, (std::vector<std::string>{"--username", "Tester", "--uuid", "a581ff763745370a9885b7c02249396d", "--gameDir",
                                                     instance_dir.string()}));
    EXPECT_EQ(report.properties.at("user.dir"), instance_dir.string());
    ASSERT_FALSE(status.signal) << "ended by signal " << *status.signal;
    EXPECT_EQ(status.code, 0) << launcher.log() << launcher.standard_error();

    const auto saved = launcher::config::Config::load_from(launcher.data_dir / "config.json");
    ASSERT_TRUE(saved.ok());
    EXPECT_EQ(saved->selected_instance_name, "Survival");
    const auto instances = shared::json::read<std::vector<launcher::version::LocalInstance>>(
        test_support::read_all(launcher.data_dir / "local_instances.json"));
    ASSERT_TRUE(instances.ok()) << instances.error().full_description();
    ASSERT_EQ(instances->size(), 1U);
    EXPECT_EQ(instances->front().version_info.get_name(), "Survival");
    EXPECT_EQ(instances->front().status, launcher::version::InstanceStatus::UpToDate);
}

}  // namespace
