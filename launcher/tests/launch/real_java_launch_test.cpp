// The game started by the machine's own JVM: FakeGame reports exactly what the launcher built, and
// the agent gets its address.
#include <gtest/gtest.h>

#include "launcher/launch.hpp"
#include "platform/platform.hpp"
#include "support/game_installation.hpp"
#include "support/launcher_dirs.hpp"

namespace launcher::launcher {
namespace {

using test_support::FakeGameReport;
using test_support::GameInstallation;

// The expected command line is built separately from the same metadata, config and account, then
// compared with what FakeGame wrote from inside the real JVM. Both the game and the agent leave
// their reports in the instance directory, so the checks wait until the process has ended.
TEST(LaunchTest, RealJavaRunsTheGameWithExactlyItsCommandLine) {
    test_support::LauncherDirs dirs;
    test_support::ScopedEnv variable("LAUNCHER_TEST_VARIABLE", "inherited");
    GameInstallation game{dirs.launcher_dir(), test_support::launch_metadata("Survival", {test_support::kLaunchModernDocument})};
    game.metadata.metadata.back().main_class = "FakeGame";
    game.install_files(shared::platform::os_name(), shared::platform::arch_name(), test_support::read_all(FAKE_GAME_JAR));
    test_support::write_file(game.agent_jar(), test_support::read_all(FAKE_AGENT_JAR));
    game.select(dirs.config, "telegram_https://login.example", SYSTEM_JAVA);
    dirs.config.xmx["Survival"] = "256M";  // the heap is touched in full at start

    // launch() builds its own command, so this copy serves as the expectation. It holds only while
    // both calls get the same inputs, the online flag included.
    const auto command = build_launch_command(game.metadata, dirs.config, test_support::test_account(), true,
                                              shared::platform::os_name(), shared::platform::arch_name());
    ASSERT_TRUE(command.ok()) << command.error().full_description();
    auto started = launch(game.metadata, dirs.config, test_support::test_account(), true);
    ASSERT_TRUE(started.ok()) << started.error().full_description();
    const auto ended = started->wait();
    ASSERT_TRUE(ended.ok());
    // The game's log is attached to the failure, because a JVM that refuses to start explains
    // itself there.
    EXPECT_EQ(ended->code, 0) << test_support::read_all(game.game_log());
    ASSERT_TRUE(FakeGameReport::written(game.instance_dir()));

    const FakeGameReport report = FakeGameReport::read(game.instance_dir());
    EXPECT_EQ(report.args, command->game_arguments);
    // The JVM keeps the options and turns "-cp <classpath>" into the class path property.
    std::vector<std::string> options = command->jvm_arguments;
    const auto cp = std::find(options.begin(), options.end(), "-cp");
    ASSERT_NE(cp, options.end());
    // The class path is copied out first, since the erase below invalidates cp and removes both
    // elements.
    const std::string classpath = *(cp + 1);
    options.erase(cp, cp + 2);
    EXPECT_EQ(report.jvm, options);
    EXPECT_EQ(report.properties.at("java.class.path"), classpath);
    EXPECT_EQ(report.properties.at("user.dir"), game.instance_dir().string());
    EXPECT_EQ(report.properties.at("java.library.path"), game.natives_dir().string());
    EXPECT_EQ(report.env.at("LAUNCHER_TEST_VARIABLE"), "inherited");
    EXPECT_EQ(test_support::read_all(game.instance_dir() / "fake_agent_report.txt"), "https://login.example");
    // Both output streams share one log, and their lines stay in the order the game wrote them.
    EXPECT_EQ(test_support::read_all(game.game_log()), "out 0\nerr 0\nout 1\nerr 1\nout 2\nerr 2\n");
}

}  // namespace
}  // namespace launcher::launcher
