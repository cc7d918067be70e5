// The game's process: its log, what it inherits, the watcher and the kill, with shell scripts in
// place of java.
#include "launcher/game_process.hpp"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <atomic>
#include <set>
#include <thread>

#include "launcher/launch.hpp"
#include "runtime/cancelled.hpp"
#include "runtime/runtime.hpp"
#include "support/eventually.hpp"
#include "support/fake_java.hpp"
#include "support/game_installation.hpp"
#include "support/temp_dir.hpp"

namespace launcher::launcher {
namespace {

namespace fs = std::filesystem;
using shared::process::ChildProcess;
using shared::process::ExitStatus;

class GameProcessTest : public ::testing::Test {
protected:
    GameProcessTest() { fs::create_directories(instance_dir()); }

    fs::path instance_dir() const { return dir_ / "launcher" / "instances" / "Survival"; }
    fs::path game_log() const { return dir_ / "launcher" / "logs" / std::string(kGameLogName); }

    // Starts a script as the game; it gets the JVM arguments as its first arguments.
    ChildProcess start(std::string_view body, std::vector<std::string> jvm_arguments = {}) {
        const fs::path java = dir_ / ("java-" + std::to_string(scripts_++));
        test_support::write_script(java, body);
        LaunchCommand command{.java = java.string(), .jvm_arguments = std::move(jvm_arguments), .main_class = "Main",
                              .game_arguments = {}, .instance_dir = instance_dir(), .launcher_dir = dir_ / "launcher"};
        auto started = start_game(command);
        EXPECT_TRUE(started.ok()) << started.error().full_description();
        return std::move(started).value();
    }

    std::vector<tasks::WindowCommand> commands() const { return context_.take_commands(); }

    test_support::TempDir dir_;
    int scripts_ = 0;
    tasks::GuiContext context_;
};

// Each start empties the log; both streams share one file position, so their lines interleave in
// the order they were written. The working directory is the instance's, the environment the
// launcher's, and a new log gets 0666 less the umask.
TEST_F(GameProcessTest, TheLogHoldsOnlyTheLatestGameWithBothStreamsInOrder) {
    test_support::ScopedEnv variable("LAUNCHER_TEST_VARIABLE", "inherited");
    const mode_t previous_umask = ::umask(002);
    const std::string body = R"(for i in 0 1 2; do echo "$1 out $i"; echo "$1 err $i" >&2; done; pwd; echo "$LAUNCHER_TEST_VARIABLE")";
    EXPECT_TRUE(start(body, {"the-first-game-writes-longer-lines"}).wait()->success());
    const struct stat info = [&] {
        struct stat s{};
        ::stat(game_log().c_str(), &s);
        return s;
    }();
    ::umask(previous_umask);
    EXPECT_EQ(info.st_mode & 07777, 0664U);

    EXPECT_TRUE(start(body, {"second"}).wait()->success());
    EXPECT_EQ(test_support::read_all(game_log()), "second out 0\nsecond err 0\nsecond out 1\nsecond err 1\nsecond out 2\nsecond err 2\n" +
                                                      instance_dir().string() + "\ninherited\n");
}

// A game that outlives the launcher must not keep its files, sockets or pipes.
TEST_F(GameProcessTest, TheGameHoldsOnlyTheStandardDescriptors) {
    const int leaked = ::open("/dev/null", O_RDONLY);  // inheritable on purpose
    ASSERT_GE(leaked, 3);
    ChildProcess game = start("exec sleep 30");
    const fs::path proc = "/proc/" + std::to_string(game.pid());
    // Until "sleep" blocks in its sleep: while it starts, it holds its own libraries and locale
    // files open for a moment.
    const auto sleeping = [&] {
        const std::string call = test_support::read_all(proc / "syscall");
        return call.starts_with(std::to_string(SYS_clock_nanosleep) + " ") || call.starts_with(std::to_string(SYS_nanosleep) + " ");
    };
    ASSERT_TRUE(test_support::eventually([&] { return test_support::read_all(proc / "comm") == "sleep\n" && sleeping(); }));
    std::set<std::string> descriptors;
    for (const auto& entry : fs::directory_iterator(proc / "fd")) descriptors.insert(entry.path().filename().string());
    EXPECT_EQ(descriptors, (std::set<std::string>{"0", "1", "2"}));
    ::close(leaked);
    RunningGame(std::move(game)).kill();
}

TEST_F(GameProcessTest, TheWatcherReportsHowTheGameEndedAndShowsTheWindow) {
    struct Case {
        std::string body;
        ExitStatus status;
    };
    const Case cases[] = {{"exit 0", {0, std::nullopt}}, {"exit 1", {1, std::nullopt}}, {"exit 255", {255, std::nullopt}},
                          {"kill -TERM $$", {std::nullopt, SIGTERM}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.body);
        RunningGame game(start(c.body));
        const auto ended = watch_game(game, context_, {});
        ASSERT_TRUE(ended.ok());
        EXPECT_EQ(ended->code, c.status.code);
        EXPECT_EQ(ended->signal, c.status.signal);
        EXPECT_EQ(commands(), std::vector<tasks::WindowCommand>{tasks::SetVisible{true}});
    }
}

// The kill returns once the game is reaped; the watcher, which waited for the lock meanwhile,
// then reports the signal.
TEST_F(GameProcessTest, KillEndsTheGameAndTheWatcherReportsSignalNine) {
    RunningGame game(start("exec sleep 30"));
    std::optional<shared::Result<ExitStatus>> watched;
    std::thread watcher([&] { watched = watch_game(game, context_, {}); });
    game.kill();
    EXPECT_TRUE(test_support::reaped(game.pid()));
    watcher.join();
    ASSERT_TRUE(watched->ok());
    EXPECT_EQ((*watched)->signal, SIGKILL);
}

TEST_F(GameProcessTest, KillAfterTheEndChangesNothing) {
    RunningGame game(start("exit 3"));
    const fs::path stat = "/proc/" + std::to_string(game.pid()) + "/stat";
    ASSERT_TRUE(test_support::eventually([&] { return test_support::read_all(stat).find(") Z ") != std::string::npos; }));
    game.kill();
    const auto ended = watch_game(game, context_, {});
    ASSERT_TRUE(ended.ok());
    EXPECT_EQ(ended->code, 3);
    game.kill();  // reaped by now: nothing to signal
}

// When the game can never be collected here (someone else reaped it), the watcher ends instead
// of polling for good behind a hidden window.
TEST_F(GameProcessTest, AGameThatIsNoLongerOurChildEndsTheWatcher) {
    RunningGame game(start("exit 0"));
    int status = 0;
    ASSERT_EQ(::waitpid(game.pid(), &status, 0), game.pid());
    const auto ended = watch_game(game, context_, {});
    ASSERT_FALSE(ended.ok());
    EXPECT_EQ(ended.error().system_code(), std::errc::no_child_process);
    EXPECT_EQ(commands(), std::vector<tasks::WindowCommand>{tasks::SetVisible{true}});
}

// Closing the launcher drops its runtime and with it the watcher; the game runs on.
TEST_F(GameProcessTest, TheGameSurvivesTheRuntime) {
    auto game = std::make_shared<RunningGame>(start("exec sleep 30"));
    std::atomic<bool> watching = false;
    std::atomic<bool> cancelled = false;
    {
        shared::runtime::Runtime runtime("game-process-test");
        runtime.spawn([&, game](shared::runtime::TaskContext task) {
            watching = true;
            const auto ended = watch_game(*game, context_, task.stop_token());
            cancelled = !ended.ok() && ended.error().is(shared::runtime::RuntimeError::Cancelled);
        });
        ASSERT_TRUE(test_support::eventually([&] { return watching.load(); }));
    }
    EXPECT_TRUE(cancelled);
    EXPECT_TRUE(commands().empty());
    EXPECT_EQ(::kill(game->pid(), 0), 0);
    EXPECT_FALSE(game->try_wait()->has_value());
    game->kill();
}

}  // namespace
}  // namespace launcher::launcher
