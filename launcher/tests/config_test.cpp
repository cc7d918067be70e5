/*
 * Checks how the launcher's settings are loaded, saved and used to find its directories, with a
 * temporary data directory for each test. Loading has three outcomes without usable settings: no
 * file gives the defaults, unusable content gives the defaults and is set aside, and a file that
 * cannot be read at all is an error. Saving goes to the same place whatever directory overrides
 * the settings hold. The profile operations change the object and save it in one step, so the
 * tests load again to see what reached the disk.
 */
#include <gtest/gtest.h>

#include "config/runtime_config.hpp"
#include "logs/logs.hpp"
#include "support/temp_dir.hpp"

namespace launcher::config {
namespace {

namespace fs = std::filesystem;
using test_support::read_all;
using test_support::ScopedEnv;
using test_support::TempDir;
using test_support::write_all;

// Unset options are written as null rather than left out, and no newline follows the last brace;
// the whole text is compared, so key order and indentation count too.
constexpr std::string_view kDefaultText =
    "{\n"
    "  \"java_paths\": {},\n"
    "  \"assets_dir\": null,\n"
    "  \"data_dir\": null,\n"
    "  \"xmx\": {},\n"
    "  \"use_native_glfw\": {},\n"
    "  \"selected_instance_name\": null,\n"
    "  \"lang\": \"English\",\n"
    "  \"hide_launcher_after_launch\": true,\n"
    "  \"auth_profiles\": {}\n"
    "}";

// Points the per-user data directory at a temporary directory for the test.
class ConfigTest : public ::testing::Test {
protected:
    // This must be declared before xdg, which is set from it. Members are destroyed in reverse
    // order, so the variable's guard goes before the directory it points to.
    TempDir home;
    ScopedEnv xdg{"XDG_DATA_HOME", (home / "share").string()};
    fs::path data_dir() const { return home / "share/sorvel_launcher"; }
    fs::path config_file() const { return data_dir() / "config.json"; }
    void write_config(std::string_view text) const {
        fs::create_directories(data_dir());
        write_all(config_file(), text);
    }
    std::vector<std::string> files_in_data_dir() const {
        std::vector<std::string> names;
        for (const auto& e : fs::directory_iterator(data_dir())) names.push_back(e.path().filename().string());
        std::sort(names.begin(), names.end());
        return names;
    }
};

TEST_F(ConfigTest, NoFileGivesTheDefaultsAndWritesNothing) {
    const auto config = Config::load();
    ASSERT_TRUE(config.ok()) << config.error().full_description();
    EXPECT_EQ(*config, Config{});
    EXPECT_TRUE(config->hide_launcher_after_launch);
    EXPECT_EQ(config->lang, Lang::English);
    // Loading makes the directory but not the file, so a first start leaves no settings behind
    // until something is saved.
    EXPECT_TRUE(fs::is_directory(data_dir()));
    EXPECT_FALSE(fs::exists(config_file()));
}

TEST_F(ConfigTest, TheDefaultConfigurationIsSavedInItsExactForm) {
    ASSERT_TRUE(Config{}.save().ok());
    EXPECT_EQ(read_all(config_file()), kDefaultText);
    // No temporary file may be left beside the saved one.
    EXPECT_EQ(files_in_data_dir(), std::vector<std::string>{"config.json"});
}

TEST_F(ConfigTest, AValidFileRoundTripsAndLosesUnknownKeys) {
    write_config(R"({"java_paths":{"A":"/usr/bin/java","B":"jdk/bin/java","C":"java"},"assets_dir":null,"data_dir":"games",
        "xmx":{"A":"2048M"},"use_native_glfw":{"A":true},
        "selected_instance_name":"A","lang":"Russian","hide_launcher_after_launch":false,"extra":[1,{"x":2}],
        "auth_profiles":{"A":{"username":"steve","auth_backend_id":"offline","note":1}}})");
    auto config = Config::load();
    ASSERT_TRUE(config.ok());
    EXPECT_EQ(config->java_paths.at("A"), "/usr/bin/java");
    // Relative paths are taken against the working directory once, so the Java check and the game,
    // which runs in its instance directory, mean the same file; a bare name stays for PATH.
    EXPECT_EQ(config->java_paths.at("B"), (fs::current_path() / "jdk/bin/java").string());
    EXPECT_EQ(config->java_paths.at("C"), "java");
    // Unlike a Java path, a bare data_dir is not a command to look up, so it is made absolute as
    // well.
    EXPECT_EQ(config->data_dir, (fs::current_path() / "games").string());
    // The copy an update started takes them as the launcher the player started did.
    const auto updated = Config::load(fs::path("/home/player/apps/sorvel_launcher"));
    EXPECT_EQ(updated->java_paths.at("B"), "/home/player/apps/sorvel_launcher/jdk/bin/java");
    EXPECT_EQ(updated->java_paths.at("C"), "java");
    EXPECT_EQ(updated->data_dir, "/home/player/apps/sorvel_launcher/games");
    EXPECT_EQ(config->assets_dir, std::nullopt);
    EXPECT_EQ(config->lang, Lang::Russian);
    EXPECT_FALSE(config->hide_launcher_after_launch);
    // The fields are given as backend id, then username, the reverse of their order in the JSON
    // above.
    EXPECT_EQ(config->auth_profiles.at("A"), (AuthProfile{"offline", "steve"}));
    ASSERT_TRUE(config->save().ok());
    const std::string saved = read_all(config_file());
    EXPECT_EQ(saved.find("extra"), std::string::npos);
    EXPECT_EQ(saved.find("note"), std::string::npos);
    // Paths were saved in absolute form, so loading them again changes nothing and the two objects
    // are equal.
    EXPECT_EQ(Config::load().value(), *config);
}

TEST_F(ConfigTest, UnusableContentGivesTheDefaultsAndIsMovedAsideWithAWarning) {
    // One fault is enough to reject the whole text, without keeping its good fields: a missing
    // key, null or a wrong-case name for lang, text after the object, a repeated key, a wrong
    // type, a profile without its backend id, or a byte that is not valid UTF-8.
    const std::string_view cases[] = {
        "{}",
        R"({"java_paths":{},"xmx":{},"lang":"English","hide_launcher_after_launch":true,"auth_profiles":{}})",  // use_native_glfw missing
        R"({"java_paths":{},"xmx":{},"use_native_glfw":{},"lang":null,"hide_launcher_after_launch":true,"auth_profiles":{}})",
        R"({"java_paths":{},"xmx":{},"use_native_glfw":{},"lang":"english","hide_launcher_after_launch":true,"auth_profiles":{}})",
        R"({"java_paths":{},"xmx":{},"use_native_glfw":{},"lang":"English","hide_launcher_after_launch":true,"auth_profiles":{}} {})",
        R"({"java_paths":{},"java_paths":{},"xmx":{},"use_native_glfw":{},"lang":"English","hide_launcher_after_launch":true,"auth_profiles":{}})",
        R"({"java_paths":{"A":1},"xmx":{},"use_native_glfw":{},"lang":"English","hide_launcher_after_launch":true,"auth_profiles":{}})",
        R"({"java_paths":{},"xmx":{},"use_native_glfw":{},"lang":"English","hide_launcher_after_launch":true,"auth_profiles":{"A":{"username":"x"}}})",
        "not json",
        "{\"java_paths\":{\"\xFF\":\"x\"}}",
    };
    for (const std::string_view text : cases) {
        // Each case starts without the directory; a damaged copy left from the case before would
        // make two files and break the count below.
        fs::remove_all(data_dir());
        write_config(text);
        shared::logs::LogCapture capture;
        const auto config = Config::load();
        ASSERT_TRUE(config.ok()) << text;
        EXPECT_EQ(*config, Config{}) << text;
        EXPECT_FALSE(fs::exists(config_file())) << text;
        const auto names = files_in_data_dir();
        ASSERT_EQ(names.size(), 1U) << text;
        EXPECT_TRUE(names[0].starts_with("config.json.damaged-")) << names[0];
        // The old text is kept byte for byte, so settings can still be recovered from it by hand.
        EXPECT_EQ(read_all(data_dir() / names[0]), text);
        EXPECT_EQ(capture.messages(shared::logs::Level::Warn).size(), 1U) << text;
    }
}

TEST_F(ConfigTest, AFileThatCannotBeReadStopsStartUp) {
    fs::create_directories(config_file());  // a directory where the file should be
    const auto config = Config::load();
    // Something is there but its content is unknown, so this is neither missing nor damaged: the
    // defaults are not used and nothing is moved aside.
    ASSERT_FALSE(config.ok());
    EXPECT_EQ(config.error().message(), "Failed to read config file");
    EXPECT_TRUE(fs::is_directory(config_file()));
}

TEST_F(ConfigTest, AFailedSaveReportsAndKeepsTheOldFile) {
    write_config(std::string(kDefaultText));
    Config config;
    // A value other than the default makes an overwritten file show up in the last comparison.
    config.lang = Lang::Russian;
    // The parent directory does not exist and save_to does not create it, so the write must fail.
    const auto saved = config.save_to(data_dir() / "missing/config.json");
    ASSERT_FALSE(saved.ok());
    EXPECT_EQ(saved.error().message(), "Failed to write config file");
    EXPECT_NE(saved.error().cause(), nullptr);
    EXPECT_EQ(read_all(config_file()), kDefaultText);
}

TEST_F(ConfigTest, DirectoryOverrides) {
    Config config;
    EXPECT_EQ(config.get_launcher_dir().value(), data_dir());
    EXPECT_EQ(config.get_assets_dir().value(), data_dir() / "assets");
    EXPECT_TRUE(fs::is_directory(data_dir() / "assets"));

    config.data_dir = (home / "elsewhere/launcher").string();
    config.assets_dir = (home / "shared-assets").string();
    EXPECT_EQ(config.get_launcher_dir().value(), home / "elsewhere/launcher");
    EXPECT_EQ(config.get_assets_dir().value(), home / "shared-assets");
    // Both levels were missing, so asking for the directory creates its parents too.
    EXPECT_TRUE(fs::is_directory(home / "elsewhere/launcher"));
    ASSERT_TRUE(config.save().ok());
    EXPECT_TRUE(fs::exists(config_file()));  // the override never moves "config.json"

    write_all(home / "a-file", "");
    config.data_dir = (home / "a-file").string();
    EXPECT_EQ(config.get_launcher_dir().value(), home / "a-file");  // something there counts as existing
    // A directory cannot be made below a plain file, which forces the creation to fail.
    config.data_dir = (home / "a-file/below").string();
    EXPECT_EQ(config.get_launcher_dir().error().message(), "Failed to create launcher directory");
    // Cleared so that the next failure can come only from the assets path.
    config.data_dir.reset();
    config.assets_dir = (home / "a-file/assets").string();
    EXPECT_EQ(config.get_assets_dir().error().message(), "Failed to create assets directory");
}

TEST_F(ConfigTest, SelectedAuthProfileOperations) {
    Config config;
    {
        // With no instance selected both calls succeed and only warn: callers get no error, and
        // neither the profiles nor the file change.
        shared::logs::LogCapture capture;
        ASSERT_TRUE(config.set_selected_auth_profile({"offline", "steve"}).ok());
        ASSERT_TRUE(config.clear_selected_auth_profile().ok());
        EXPECT_EQ(capture.messages(shared::logs::Level::Warn),
                  (std::vector<std::string>{"Failed to set selected auth profile: no selected instance name",
                                            "Failed to clear selected auth profile: no selected instance name"}));
    }
    EXPECT_TRUE(config.auth_profiles.empty());
    EXPECT_FALSE(fs::exists(config_file()));
    EXPECT_EQ(config.get_selected_auth_profile(), nullptr);

    config.selected_instance_name = "Survival";
    ASSERT_TRUE(config.set_selected_auth_profile({"offline", "steve"}).ok());
    // An instance holds one profile, so this call replaces the one just set instead of adding a
    // second.
    ASSERT_TRUE(config.set_selected_auth_profile({"microsoft", "alex"}).ok());
    ASSERT_NE(config.get_selected_auth_profile(), nullptr);
    EXPECT_EQ(*config.get_selected_auth_profile(), (AuthProfile{"microsoft", "alex"}));
    EXPECT_EQ(Config::load()->auth_profiles.at("Survival").username, "alex");

    config.selected_instance_name = "Other";
    fs::remove(config_file());
    ASSERT_TRUE(config.clear_selected_auth_profile().ok());  // nothing to clear, still saved
    EXPECT_TRUE(fs::exists(config_file()));

    // Any named instance, selected or not.
    ASSERT_TRUE(config.set_auth_profile("Creative", {"offline", "steve"}).ok());
    // The selected instance is still Other, which has no profile, so setting one for Creative
    // leaves this null.
    EXPECT_EQ(config.get_selected_auth_profile(), nullptr);
    EXPECT_EQ(Config::load()->auth_profiles.at("Creative"), (AuthProfile{"offline", "steve"}));
}

}  // namespace
}  // namespace launcher::config
