// The launcher's own binary, started with the launch switch, against an operator's service that
// breaks after a first game: a new description whose document answers 500, or a service that
// accepts connections and never answers. The instance that played still starts each time, and a
// new description is synchronised once its document is served again.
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
#include "support/short_http_limits.hpp"
#include "version/instance_storage.hpp"

namespace {

namespace fs = std::filesystem;
using launcher::version::InstanceStatus;
using launcher::version::LocalInstance;
using test_support::FakeLauncherService;
using test_support::LauncherProcess;

class RealLauncherStoredInstance : public ::testing::Test {
protected:
    void SetUp() override {
        if (!test_support::have_display()) GTEST_SKIP() << "no X server: DISPLAY is not set";
        if (!test_support::ShortHttpLimits::available()) {
            GTEST_SKIP() << "the launcher reaches the test's services only in a build with -DLAUNCHER_SETTINGS_FROM_ENVIRONMENT=ON";
        }
        // The game as the client jar, an empty asset index and the authentication agent.
        const test_support::Published agent = service.publish("/official/authlib-injector.jar", "authentication agent");
        document = test_support::fake_game_document(service, "stored-1.0", {"--username", "${auth_player_name}"});
        service.publish_manifest({service.publish_instance({document}, "Survival")});

        launcher.addresses["LAUNCHER_SERVICE_BASE_URL"] = service.base_url();
        launcher.addresses["LAUNCHER_AUTHLIB_INJECTOR_URL"] = agent.url;
        launcher.addresses["LAUNCHER_AUTHLIB_INJECTOR_SHA1"] = agent.sha1;
        launcher.addresses["LAUNCHER_DEV"] = "";
        for (const auto& [name, value] : test_support::short_http_limits()) launcher.addresses[name] = value;

        launcher.save_offline_player("Survival");
    }

    fs::path instance_dir() const { return launcher.data_dir / "instances/Survival"; }

    // A run with the launch switch: the game starts and the launcher ends with 0 after it.
    ::testing::AssertionResult plays() {
        fs::remove(instance_dir() / "fake_game_report.txt");
        launcher.start({"--launch"});
        const bool played = test_support::FakeGameReport::written(instance_dir());
        const auto status = launcher.wait_for_exit();
        if (!played) return ::testing::AssertionFailure() << "the game never started:\n" << launcher.log();
        if (status.signal || status.code != 0) {
            return ::testing::AssertionFailure() << "the launcher ended with " << status.code.value_or(-1) << ":\n" << launcher.log();
        }
        return ::testing::AssertionSuccess();
    }

    // The instance list as stored.
    std::vector<LocalInstance> stored() const {
        return shared::json::read<std::vector<LocalInstance>>(test_support::read_all(launcher.data_dir / "local_instances.json")).value();
    }

    FakeLauncherService service;
    LauncherProcess launcher;
    nlohmann::json document;
};

TEST_F(RealLauncherStoredInstance, AfterAFailedFetchTheLocalDocumentsStartTheGameUntilTheNewOnesArrive) {
    ASSERT_TRUE(plays());
    const std::vector<LocalInstance> played = stored();
    ASSERT_EQ(played.size(), 1U);
    ASSERT_EQ(played[0].status, InstanceStatus::UpToDate);

    nlohmann::json described = document;
    described["complianceLevel"] = 1;
    const auto newer = service.publish_instance({described}, "Survival");
    service.publish_manifest({newer});
    service.fail(FakeLauncherService::version_path("stored-1.0"), 500);
    ASSERT_TRUE(plays());
    const std::vector<LocalInstance> fallen_back = stored();
    ASSERT_EQ(fallen_back.size(), 1U);
    EXPECT_EQ(fallen_back[0].version_info, played[0].version_info);  // not recorded as the new description
    EXPECT_EQ(fallen_back[0].status, InstanceStatus::UpToDate);

    service.publish(FakeLauncherService::version_path("stored-1.0"), described.dump());
    ASSERT_TRUE(plays());
    const std::vector<LocalInstance> synchronised = stored();
    ASSERT_EQ(synchronised.size(), 1U);
    EXPECT_EQ(synchronised[0].version_info, newer);
    EXPECT_EQ(synchronised[0].status, InstanceStatus::UpToDate);
}

TEST_F(RealLauncherStoredInstance, AServiceThatNeverAnswersLeavesTheStoredEntryToLaunch) {
    ASSERT_TRUE(plays());
    test_support::SilentServer silent;
    launcher.addresses["LAUNCHER_SERVICE_BASE_URL"] = silent.url("");
    ASSERT_TRUE(plays());
}

}  // namespace
