// The game's command line: exact vectors, the account and platform variations, memory, the
// argument templates, the failures in their order, and the debug lines.
#include "launcher/launch.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <thread>

#include "launcher/launch_error.hpp"
#include "launcher/process_args.hpp"
#include "logs/logs.hpp"
#include "support/game_installation.hpp"
#include "support/launcher_dirs.hpp"
#include "version/complete_version_metadata.hpp"

namespace launcher::launcher {
namespace {

namespace fs = std::filesystem;
using shared::version::VariableArgument;
using test_support::GameInstallation;
using test_support::launch_metadata;
using Strings = std::vector<std::string>;

// Doubles as the account backend's name and the source of the agent's address: the tests below
// expect the part after "telegram_" to follow the "=" of the -javaagent argument.
constexpr std::string_view kTelegram = "telegram_https://login.example";

// These nine options open the JVM arguments when no agent is added, so -Xms and -Xmx land at
// indexes 9 and 10, which MemorySetting reads directly. Adding or removing an option here means
// moving those indexes. The unlock option has to stay ahead of G1NewSizePercent, which HotSpot
// treats as experimental and rejects if the unlock comes later.
const Strings kGcOptions{"-XX:+UnlockExperimentalVMOptions", "-XX:+UseG1GC", "-XX:G1NewSizePercent=20",
                         "-XX:G1ReservePercent=20", "-XX:MaxGCPauseMillis=50", "-XX:G1HeapRegionSize=32M",
                         "-XX:+DisableExplicitGC", "-XX:+AlwaysPreTouch", "-XX:+ParallelRefProcEnabled"};

// Flattens the lists in the order given, so that kGcOptions can be spliced into the middle of an
// expected command line.
Strings joined(std::initializer_list<Strings> parts) {
    Strings all;
    for (const Strings& part : parts) all.insert(all.end(), part.begin(), part.end());
    return all;
}

// Tests call install() to lay out a game and record its settings in dirs_.config, may then alter
// that config, and finally call build(), which reads it as it stands. GoogleTest makes a new
// fixture for each test, so changes do not cross tests, but they do carry over between the
// iterations of a loop within one.
class LaunchCommandTest : public ::testing::Test {
protected:
    // The os given here should match the one later given to build(), since it decides which
    // platform's files are put on disk and a library the build wants but cannot find fails the
    // launch. The Java path is only text for the expected vectors; tests that really launch
    // replace it.
    GameInstallation install(std::string name, const std::vector<std::string_view>& documents, std::string_view os = "linux",
                             std::string backend = "offline") {
        GameInstallation game{dirs_.launcher_dir(), launch_metadata(std::move(name), documents)};
        game.install_files(os, "x86_64");
        game.select(dirs_.config, std::move(backend), "/opt/java/bin/java");
        return game;
    }

    // Pins the architecture and the account, so the vectors do not depend on the machine running
    // the tests.
    shared::Result<LaunchCommand> build(const GameInstallation& game, bool online, std::string_view os = "linux") {
        return build_launch_command(game.metadata, dirs_.config, test_support::test_account(), online, os, "x86_64");
    }

    std::string dir(std::string_view relative) const { return (dirs_.launcher_dir() / relative).string(); }

    test_support::LauncherDirs dirs_;
};

TEST_F(LaunchCommandTest, ModernDocumentOnLinuxOffline) {
    const GameInstallation game = install("Survival", {test_support::kLaunchModernDocument});
    // With a stored maximum, the default of 4096M and its warning stay out of this test.
    dirs_.config.xmx["Survival"] = "6144M";
    const auto command = build(game, false);
    ASSERT_TRUE(command.ok()) << command.error().full_description();

    // The libraries keep the document's order and the client jar closes the list.
    const std::string classpath = dir("libraries/com/example/first/1.0/first-1.0.jar") + ":" +
                                  dir("libraries/com/example/second/2.0/second-2.0.jar") + ":" +
                                  dir("versions/modern-fixture/modern-fixture.jar");
    // Comparing the whole vector also catches extra, missing or moved arguments. Known variables
    // without a value, as after --clientId and --xuid, must remain as empty arguments, because
    // dropping one would make the next option its value. An unknown placeholder passes through as
    // written.
    EXPECT_EQ(command->argv(),
              joined({{"/opt/java/bin/java"},
                      kGcOptions,
                      {"-Xms512M", "-Xmx6144M", "-Duser.language=en", "-Dfile.encoding=UTF-8",
                       "-Djava.library.path=" + dir("natives/modern-fixture"), "-Dminecraft.launcher.brand=java-minecraft-launcher",
                       "-Dminecraft.launcher.version=1.6.84-j", "-cp", classpath, "net.minecraft.client.main.Main",
                       "--username", "Steve", "--version", "modern-fixture", "--gameDir", dir("instances/Survival"),
                       "--assetsDir", dir("assets"), "--assetIndex", "5", "--uuid", "e9df5bd128bb31c68eb04ad41f47d874",
                       "--accessToken", "MARKER-ACCESS-TOKEN", "--clientId", "", "--xuid", "", "--userType", "offline",
                       "--versionType", "release", "--width", "925", "--height", "530", "--extra", "${unknown_key}"}}));
    // The instance directory follows the instance's name, "Survival", whereas the natives
    // directory and client jar above follow the version's id, "modern-fixture".
    EXPECT_EQ(command->instance_dir, dirs_.launcher_dir() / "instances" / "Survival");
}

TEST_F(LaunchCommandTest, LegacyDocumentOnOsxOnlineWithTelegramPutsTheAgentFirst) {
    const GameInstallation game = install("Old", {test_support::kLaunchLegacyDocument}, "osx", std::string(kTelegram));
    // An online account with this backend needs the agent's jar on disk; without it the build ends
    // with MissingAuthlibInjector.
    test_support::write_file(game.agent_jar(), test_support::tiny_jar());
    // The capture has to exist before the build, or the warning checked at the end would be
    // missed.
    shared::logs::LogCapture log;
    const auto command = build(game, true, "osx");
    ASSERT_TRUE(command.ok()) << command.error().full_description();

    // The agent stands directly after the java path, ahead of the collector options. No maximum
    // was stored for "Old", hence -Xmx4096M.
    EXPECT_EQ(command->argv(),
              joined({{"/opt/java/bin/java", "-javaagent:" + dir("libraries/authlib-injector.jar") + "=https://login.example"},
                      kGcOptions,
                      {"-Xms512M", "-Xmx4096M", "-Duser.language=en", "-Dfile.encoding=UTF-8",
                       "-Djava.library.path=" + dir("natives/legacy-fixture"), "-Dminecraft.launcher.brand=java-minecraft-launcher",
                       "-Dminecraft.launcher.version=1.6.84-j", "-cp",
                       dir("libraries/net/example/legacy/1.0/legacy-1.0.jar") + ":" + dir("versions/legacy-fixture/legacy-fixture.jar"),
                       "net.minecraft.client.Minecraft", "--username", "Steve", "--session", "MARKER-ACCESS-TOKEN",
                       "--gameDir", dir("instances/Old"), "--uuid", "e9df5bd128bb31c68eb04ad41f47d874", "--userType", "mojang"}}));
    EXPECT_EQ(log.messages(shared::logs::Level::Warn), Strings{"No Xmx value found for version Old"});
}

// Who gets the agent, the user type, and what the platform's rules let through.
TEST_F(LaunchCommandTest, AccountsAndPlatforms) {
    struct Case {
        std::string_view document;
        std::string_view os;
        std::string backend;
        bool online;
        std::optional<std::string> agent;  // the address the agent gets, when it is added
    };
    // Read from the default settings rather than spelled out, so the expectation follows the
    // endpoint if it changes.
    const std::string elyby_root = auth::AuthSettings{}.endpoints.elyby_site_root;
    // The agent appears only when the account is online and the backend is the telegram or elyby
    // one. The same backends offline get none, and neither do "microsoft" and "offline" even when
    // online is true.
    const Case cases[] = {
        {test_support::kLaunchModernDocument, "linux", "microsoft", true, std::nullopt},
        {test_support::kLaunchModernDocument, "osx", "microsoft", true, std::nullopt},
        {test_support::kLaunchModernDocument, "linux", std::string(kTelegram), true, "https://login.example"},
        {test_support::kLaunchModernDocument, "osx", std::string(kTelegram), false, std::nullopt},
        {test_support::kLaunchModernDocument, "linux", "elyby_client_secret", true, elyby_root},
        {test_support::kLaunchModernDocument, "linux", "elyby_client_secret", false, std::nullopt},
        {test_support::kLaunchModernDocument, "linux", "offline", true, std::nullopt},
        {test_support::kLaunchLegacyDocument, "linux", "microsoft", true, std::nullopt},
        {test_support::kLaunchLegacyDocument, "osx", std::string(kTelegram), true, "https://login.example"},
        {test_support::kLaunchLegacyDocument, "linux", "offline", false, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.os) + " " + c.backend + (c.online ? " online" : " offline"));
        // Each round installs under the same instance name, so select() has to replace the backend
        // the previous round stored.
        const GameInstallation game = install("Survival", {c.document}, c.os, c.backend);
        // The jar is present in every case, so a missing -javaagent argument comes from the
        // account's rules and not from a missing file.
        test_support::write_file(game.agent_jar(), test_support::tiny_jar());
        const auto command = build(game, c.online, c.os);
        ASSERT_TRUE(command.ok()) << command.error().full_description();
        const Strings& jvm = command->jvm_arguments;

        const std::string agent = c.agent ? "-javaagent:" + game.agent_jar().string() + "=" + *c.agent : "";
        EXPECT_EQ(jvm.front(), c.agent ? agent : kGcOptions.front());
        // The check on the front alone would not notice a second agent further back.
        EXPECT_EQ(std::count_if(jvm.begin(), jvm.end(), [](const std::string& a) { return a.starts_with("-javaagent:"); }), c.agent ? 1 : 0);

        const Strings& game_args = command->game_arguments;
        const auto user_type = std::find(game_args.begin(), game_args.end(), "--userType");
        // Must stop the test here if the option is absent, since the next line reads the element
        // after it.
        ASSERT_NE(user_type, game_args.end());
        // The user type depends on the online flag and not on the backend: "offline" with online
        // set still gives "mojang".
        EXPECT_EQ(*(user_type + 1), c.online ? "mojang" : "offline");

        const bool start_on_first_thread = std::find(jvm.begin(), jvm.end(), "-XstartOnFirstThread") != jvm.end();
        // Both osx checks also run for the legacy document on osx, which must show neither effect:
        // the additions come from the modern document's rules, not from the platform alone.
        EXPECT_EQ(start_on_first_thread, c.os == "osx" && c.document == test_support::kLaunchModernDocument);
        EXPECT_EQ(command->jvm_arguments.back().find("osx-only") != std::string::npos,
                  c.os == "osx" && c.document == test_support::kLaunchModernDocument);
    }
}

// The initial heap never exceeds the maximum: the JVM refuses to start otherwise.
TEST_F(LaunchCommandTest, MemorySetting) {
    struct Case {
        std::optional<std::string> stored;
        std::string xms;
        std::string xmx;
    };
    // The initial heap is 512M unless the setting is smaller, in which case the setting's own text
    // is used for both. The limit is tested from both sides: 524288k is exactly 512M and keeps
    // -Xms512M, while 524287K and 536870911 (one byte short) replace it. A number too large for 64
    // bits counts as not smaller, and text without a number leaves 512M in place; either way -Xmx
    // receives the text unchanged.
    const Case cases[] = {
        {std::nullopt, "-Xms512M", "-Xmx4096M"}, {"6144M", "-Xms512M", "-Xmx6144M"}, {"256M", "-Xms256M", "-Xmx256M"},
        {"256m", "-Xms256m", "-Xmx256m"},        {"2g", "-Xms512M", "-Xmx2g"},       {"524288k", "-Xms512M", "-Xmx524288k"},
        {"524287K", "-Xms524287K", "-Xmx524287K"}, {"536870911", "-Xms536870911", "-Xmx536870911"},
        {"99999999999999999999999G", "-Xms512M", "-Xmx99999999999999999999999G"},
        {"lots", "-Xms512M", "-Xmxlots"},        {"", "-Xms512M", "-Xmx"},            {"M", "-Xms512M", "-XmxM"},
    };
    const GameInstallation game = install("Survival", {test_support::kLaunchModernDocument});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.stored.value_or("(none)"));
        // Clears what the previous case stored, so the case without a setting really has none
        // wherever it stands in the table.
        dirs_.config.xmx.erase("Survival");
        if (c.stored) dirs_.config.xmx["Survival"] = *c.stored;
        // Created per case, so that the count below covers one build only.
        shared::logs::LogCapture log;
        const auto command = build(game, false);
        ASSERT_TRUE(command.ok());
        // The offline backend adds no agent, so the nine collector options fill indexes 0 to 8 and
        // the heap sizes follow.
        EXPECT_EQ(command->jvm_arguments[9], c.xms);
        EXPECT_EQ(command->jvm_arguments[10], c.xmx);
        // Only an absent setting is warned about. An empty or malformed one counts as stored and
        // passes silently.
        EXPECT_EQ(log.messages(shared::logs::Level::Warn).size(), c.stored ? 0U : 1U);
    }
}

TEST_F(LaunchCommandTest, AnInheritingInstanceTakesItsOwnLibrariesFirstAndAppendsItsTemplates) {
    // The base document comes first and the inheriting one second.
    const GameInstallation game = install("Fabric", {test_support::kLaunchModernDocument, test_support::kLaunchInheritingDocument});
    const auto command = build(game, false);
    ASSERT_TRUE(command.ok()) << command.error().full_description();

    EXPECT_EQ(command->main_class, "net.example.loader.Main");
    const Strings& jvm = command->jvm_arguments;
    // "second" now precedes "first", the reverse of the base game's order, and is listed once. The
    // client jar takes the inheriting version's id.
    const std::string classpath = dir("libraries/net/example/loader/0.1/loader-0.1.jar") + ":" +
                                  dir("libraries/com/example/second/2.0/second-2.0.jar") + ":" +
                                  dir("libraries/com/example/first/1.0/first-1.0.jar") + ":" +
                                  dir("versions/loader-fixture/loader-fixture.jar");
    // The inheriting document's JVM template lands after the base's "-cp" pair, with its variable
    // filled from the inheriting version.
    EXPECT_EQ(Strings(jvm.end() - 4, jvm.end()),
              (Strings{"-Dminecraft.launcher.version=1.6.84-j", "-cp", classpath, "-Dloader=loader-fixture"}));
    // Unlike the client jar, the natives directory keeps the base version's id, and the option is
    // not repeated by the merge.
    EXPECT_EQ(std::count(jvm.begin(), jvm.end(), "-Djava.library.path=" + dir("natives/modern-fixture")), 1);
    // Index 3 is the value after "--version", behind "--username" and its value.
    EXPECT_EQ(command->game_arguments[3], "loader-fixture");  // the version name
    EXPECT_EQ(command->game_arguments.back(), "--loader");
}

// Each failure ends the launch before anything starts: the game log keeps what it held and the
// java stand-in never runs. With several problems, the first in the build's order is reported.
TEST_F(LaunchCommandTest, FailuresStartNothingAndLeaveTheGameLogAlone) {
    // damage() runs on a complete installation, so each case fails for its own reason only. An
    // empty message or an absent code means that part of the error is not checked.
    struct Case {
        std::string_view name;
        std::function<void(GameInstallation&, config::Config&)> damage;
        std::string message;  // below the launcher directory, "<L>" stands for it
        std::optional<LaunchError> code;
    };
    const std::string first_jar = "libraries/com/example/first/1.0/first-1.0.jar";
    const Case cases[] = {
        {"missing library", [&](GameInstallation& g, config::Config&) { fs::remove(g.launcher_dir / first_jar); },
         "Missing library <L>/" + first_jar, LaunchError::MissingLibrary},
        {"library that is a directory",
         [&](GameInstallation& g, config::Config&) {
             // A path that merely exists is not enough: a directory in the jar's place counts as
             // missing.
             fs::remove(g.launcher_dir / first_jar);
             fs::create_directories(g.launcher_dir / first_jar);
         },
         "Missing library <L>/" + first_jar, LaunchError::MissingLibrary},
        {"missing client jar", [](GameInstallation& g, config::Config&) { fs::remove(g.client_jar()); },
         "Missing library <L>/versions/modern-fixture/modern-fixture.jar", LaunchError::MissingLibrary},
        {"missing asset index", [](GameInstallation& g, config::Config&) { g.metadata.metadata.front().asset_index.reset(); },
         "Missing asset index", std::nullopt},
        {"missing agent", [](GameInstallation& g, config::Config&) { fs::remove(g.agent_jar()); }, "Missing authlib injector",
         LaunchError::MissingAuthlibInjector},
        {"no arguments at all",
         [](GameInstallation& g, config::Config&) {
             // Both forms have to go, since either one could supply the game's arguments.
             g.metadata.metadata.front().arguments.reset();
             g.metadata.metadata.front().minecraft_arguments.reset();
         },
         "", std::nullopt},
        {"no Java path", [](GameInstallation&, config::Config& c) { c.java_paths.clear(); },
         "Java path for version Survival not found", LaunchError::JavaPathNotFound},
        {"everything missing",
         [&](GameInstallation& g, config::Config& c) {
             // Four faults at once pin the order of the checks: the library is reported ahead of
             // the client jar, the agent and the Java path.
             fs::remove(g.launcher_dir / first_jar);
             fs::remove(g.client_jar());
             fs::remove(g.agent_jar());
             c.java_paths.clear();
         },
         "Missing library <L>/" + first_jar, LaunchError::MissingLibrary},
    };
    const fs::path started = dirs_.home / "started";
    test_support::write_script(dirs_.home / "java", "touch '" + started.string() + "'");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A directory and a config per case keep one case's damage from reaching the next.
        const fs::path launcher_dir = dirs_.home / c.name;
        config::Config config;
        GameInstallation game{launcher_dir, launch_metadata("Survival", {test_support::kLaunchModernDocument})};
        game.install_files("linux", "x86_64");
        test_support::write_file(game.agent_jar(), test_support::tiny_jar());
        game.select(config, std::string(kTelegram), (dirs_.home / "java").string());
        // Written before the damage and the launch, so an emptied or replaced log shows up in the
        // comparison below.
        test_support::write_file(game.game_log(), "the previous game's output");
        c.damage(game, config);

        const auto launched = launch(game.metadata, config, test_support::test_account(), true);
        ASSERT_FALSE(launched.ok());
        std::string expected = c.message;
        if (const auto at = expected.find("<L>"); at != std::string::npos) expected.replace(at, 3, launcher_dir.string());
        if (!expected.empty()) {
            EXPECT_EQ(launched.error().full_description(), expected);
        }
        if (c.code) {
            EXPECT_TRUE(launched.error().is(*c.code));
        }
        EXPECT_EQ(test_support::read_all(game.game_log()), "the previous game's output");
        // A started process runs on its own, so checking at once could miss a marker that is about
        // to appear.
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        EXPECT_FALSE(fs::exists(started));
    }
}

// The log is opened before the program: a java that is not there fails with the system's
// "no such file" after the previous game's output is gone.
TEST_F(LaunchCommandTest, AMissingJavaFailsAfterTheGameLogWasEmptied) {
    const GameInstallation game = install("Survival", {test_support::kLaunchModernDocument});
    // Replaces the path set by install(). It is not checked while the command is built, so the
    // failure comes only from starting the program.
    dirs_.config.java_paths["Survival"] = (dirs_.home / "no-such-java").string();
    test_support::write_file(game.game_log(), "the previous game's output");

    const auto launched = launch(game.metadata, dirs_.config, test_support::test_account(), false);
    ASSERT_FALSE(launched.ok());
    EXPECT_EQ(launched.error().system_code(), std::errc::no_such_file_or_directory);
    EXPECT_EQ(test_support::read_all(game.game_log()), "");
}

TEST_F(LaunchCommandTest, ADirectoryThatIsNotUtf8EndsTheLaunchNamingIt) {
    // The byte 0xE9 opens a three-byte UTF-8 sequence, but a slash follows it, so the name cannot
    // be decoded. The installation is put together by hand because install() would place it in the
    // fixture's usual directory.
    dirs_.config.data_dir = (dirs_.home / "caf\xe9").string();
    GameInstallation game{dirs_.home / "caf\xe9", launch_metadata("Survival", {test_support::kLaunchModernDocument})};
    game.install_files("linux", "x86_64");
    game.select(dirs_.config, "offline", "/opt/java/bin/java");

    const auto command = build(game, false);
    ASSERT_FALSE(command.ok());
    // The bad byte is shown as U+FFFD, the bytes EF BF BD, which keeps the message itself valid
    // UTF-8. The natives directory is the path named, although others share the same parent.
    EXPECT_EQ(command.error().full_description(),
              "Path is not valid UTF-8: \"" + (dirs_.home / "caf\xef\xbf\xbd" / "natives" / "modern-fixture").string() + "\"");
}

// The three debug lines show the lists quoted, with every occurrence of the token masked; an
// empty token masks nothing.
TEST_F(LaunchCommandTest, TheDebugLinesNeverShowTheAccessToken) {
    const GameInstallation game = install("Survival", {test_support::kLaunchModernDocument});
    // launch() really starts this script, which ends at once.
    test_support::write_script(dirs_.home / "java", "exit 0");
    dirs_.config.java_paths["Survival"] = (dirs_.home / "java").string();
    // A stored maximum avoids the missing Xmx warning, which the capture could otherwise pick up
    // as an extra record.
    dirs_.config.xmx["Survival"] = "4096M";
    auth::AuthData account = test_support::test_account();
    // Masking has to work on the token's text wherever it occurs, not just on the value after
    // --accessToken. The quotes also check the escaping.
    account.user_info.username = "MARKER-ACCESS-TOKEN\"quoted\"";  // the token inside another value, with quotes

    // Runs a whole launch per call and sees the account by reference, so the second call below
    // picks up the cleared token.
    const auto debug_lines = [&] {
        shared::logs::LogCapture log;
        EXPECT_TRUE(launch(game.metadata, dirs_.config, account, false).ok());
        Strings lines;
        for (const auto& record : log.records()) {
            // Keeps only the launch module's own records, as other modules may log during the same
            // launch.
            if (record.target == "launcher::launcher::launch") lines.push_back(record.message);
        }
        return lines;
    };
    const Strings lines = debug_lines();
    ASSERT_EQ(lines.size(), 3U);
    EXPECT_TRUE(lines[0].starts_with("Launching java " + (dirs_.home / "java").string() +
                                     R"( with arguments ["-XX:+UnlockExperimentalVMOptions", "-XX:+UseG1GC", )"));
    EXPECT_TRUE(lines[0].ends_with(R"(", "-cp", ")" + dir("libraries/com/example/first/1.0/first-1.0.jar") + ":" +
                                   dir("libraries/com/example/second/2.0/second-2.0.jar") + ":" +
                                   dir("versions/modern-fixture/modern-fixture.jar") + "\"]"));
    EXPECT_EQ(lines[1], "Main class: net.minecraft.client.main.Main");
    // The token inside the name becomes "***", and the rest of the name stays with its quotes
    // escaped.
    EXPECT_TRUE(lines[2].starts_with(R"(Game arguments: ["--username", "***\"quoted\"", "--version", "modern-fixture", )"));
    EXPECT_NE(lines[2].find(R"("--accessToken", "***", )"), std::string::npos);
    // Searching for the first part of the token also catches one that was only partly masked.
    for (const std::string& line : lines) EXPECT_EQ(line.find("MARKER"), std::string::npos) << line;

    account.access_token.clear();
    // Replacing an empty search text could insert the mask between characters; the empty value has
    // to print as a plain pair of quotes.
    EXPECT_NE(debug_lines()[2].find(R"("--accessToken", "", )"), std::string::npos);
}

TEST(SubstituteVariables, OnePassFromLeftToRight) {
    // The player's name deliberately looks like a placeholder: a second pass would put the token
    // in its place.
    const LaunchVariables variables{{"natives_directory", "/n"}, {"auth_player_name", "${auth_access_token}"},
                                    {"auth_access_token", "secret"}, {"empty", ""}};
    // Text that forms no known placeholder is copied as it stands. In "${a${natives_directory}}"
    // the outer opening has no matching key, so the scan moves on, fills the inner one and keeps
    // the last brace, giving "${a/n}". A known variable with an empty value vanishes, while the
    // empty name in "${}" is unknown and stays.
    const std::pair<std::string_view, std::string_view> cases[] = {
        {"-Djava.library.path=${natives_directory}", "-Djava.library.path=/n"},
        {"${unknown_key}", "${unknown_key}"},
        {"${auth_player_name}", "${auth_access_token}"},  // a value is never scanned again
        {"${natives_directory}${natives_directory}", "/n/n"},
        {"${a${natives_directory}}", "${a/n}"},
        {"$${natives_directory}", "$/n"},
        {"${natives_directory", "${natives_directory"},
        {"${empty}x${}", "x${}"},
        {"", ""},
    };
    for (const auto& [text, filled] : cases) EXPECT_EQ(substitute_variables(text, variables), filled) << text;
}

TEST(ProcessArgs, ConditionalEntriesFollowTheirRules) {
    // "auto" copies the list out of the temporary parse result; a reference here would dangle
    // after this line.
    const auto templates = shared::version::VersionMetadata::from_text(test_support::kLaunchModernDocument)->arguments->game;
    // Only the resolution is supplied, so the other placeholders stay in the output as text and
    // still count as arguments.
    const LaunchVariables variables{{"resolution_width", "925"}, {"resolution_height", "530"}};
    const Strings filled = process_args(templates, variables, "osx", "x86_64");
    // The demo entry needs a feature the launcher lacks; the empty rule list never holds.
    EXPECT_EQ(std::count(filled.begin(), filled.end(), "--demo"), 0);
    EXPECT_EQ(std::count(filled.begin(), filled.end(), "--never"), 0);
    EXPECT_EQ(Strings(filled.end() - 6, filled.end()), (Strings{"--width", "925", "--height", "530", "--extra", "${unknown_key}"}));
    // The same 28 game arguments as in the full command line of the first test: fourteen options
    // with a value each. A missing variable must not remove an entry.
    EXPECT_EQ(filled.size(), 28U);
}

}  // namespace
}  // namespace launcher::launcher
