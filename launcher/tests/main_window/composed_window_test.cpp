// The composed main window in a real window (Xvfb under scripts/test.sh), as the player meets it:
// every control pressed with the pointer, in the card, the bottom bar and each floating window.
#include <algorithm>
#include <array>
#include <cmath>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "app/label_colour.hpp"
#include "auth/auth_storage.hpp"
#include "gui/widgets.hpp"
#include "json/json.hpp"
#include "lang/lang_message.hpp"
#include "support/archive_writer.hpp"
#include "support/composed_main_window.hpp"
#include "support/drawn_texts.hpp"
#include "support/fake_opener.hpp"
#include "version/instance_storage.hpp"

namespace launcher::app {
namespace {

namespace fs = std::filesystem;

constexpr const char* kJavaTop = "zulu17.46.19-ca-jre17.0.9-linux_x64";

// An instance the launcher can synchronise and start: the client jar, an empty asset index, no
// libraries, Java 17.
nlohmann::json playable_document(test_support::FakeLauncherService& service, const std::string& id) {
    nlohmann::json document = {
        {"id", id},
        {"type", "release"},
        {"mainClass", "Game"},
        {"arguments", {{"game", {"--username", "${auth_player_name}"}}, {"jvm", {"-cp", "${classpath}"}}}},
        {"javaVersion", {{"component", "java-runtime-gamma"}, {"majorVersion", 17}}},
        {"libraries", nlohmann::json::array()},
    };
    document.update(test_support::published_game_files(service, id));
    return document;
}

struct ComposedWindowTest : test_support::ComposedMainWindowTest {
    test_support::FakeOpener opener;  // after the fixture: first on its PATH
    fs::path hold_game = tools / "hold-game";
    fs::path game_runs = tools / "game-runs";

    // A java that reports 17.0.9 and, run as the game, adds a line to "game-runs" and exits with
    // code 3, or runs until killed while "hold-game" exists.
    std::string game_java() const {
        const std::string game = "case \"$1\" in -version) ;; *) echo run >> '" + game_runs.string() + "'; if [ -e '" + hold_game.string() +
                                 "' ]; then exec sleep 100; fi; exit 3;; esac";
        return test_support::fake_java_script({test_support::reporting("17.0.9").stderr_text, 0, game});
    }
    // The Java runtime the package service offers, with that java.
    fs::path runtime_archive() {
        const fs::path archive = tools / "runtime.tar.gz";
        test_support::write_all(archive, test_support::write_archive({test_support::ArchiveEntry::directory(std::string(kJavaTop) + "/"),
                                                                      test_support::ArchiveEntry::directory(std::string(kJavaTop) + "/bin/"),
                                                                      test_support::ArchiveEntry::file(std::string(kJavaTop) + "/bin/java", game_java(), 0755)}));
        return archive;
    }

    // Two published instances ("Survival" prescribes offline accounts, "Creative" nothing) and a
    // local one, "Old"; nothing selected. The synchronisation's fixed files are served here too.
    version::SyncSetup publish_world() {
        const test_support::Published agent = service.publish("/agent/authlib-injector.jar", "authentication agent");
        const auto survival = service.publish_instance({playable_document(service, "survival-1.0")}, "Survival", test_support::extra_document());
        const auto creative = service.publish_instance({playable_document(service, "creative-1.0")}, "Creative");
        service.publish_manifest({survival, creative});
        const auto old = service.publish_instance({playable_document(service, "old-1.0")}, "Old");
        fs::create_directories(dirs.launcher_dir());
        test_support::write_all(dirs.launcher_dir() / "local_instances.json",
                                shared::json::write(std::vector<version::LocalInstance>{{old, version::InstanceStatus::Outdated}}));
        return {.agent_url = agent.url, .agent_sha1 = agent.sha1, .resources_base_url = service.url("/objects"), .os = "linux", .arch = "x86_64"};
    }

    // Survival selected in the published world, the game's Java found; the main window opened.
    LauncherApp& open_survival() {
        const version::SyncSetup sync = publish_world();
        const fs::path java = tools / "jvms/17/bin/java";
        fs::create_directories(java.parent_path());
        test_support::write_all(java, game_java());
        fs::permissions(java, fs::perms::owner_all);
        dirs.config.selected_instance_name = "Survival";
        return open_main_window(sync);
    }
    // Survival's offline account "Tester", stored and chosen.
    void store_tester_account() {
        fs::create_directories(dirs.launcher_dir());
        dirs.config.auth_profiles["Survival"] = {.auth_backend_id = "offline", .username = "Tester"};
        auth::AuthStorage accounts;
        accounts.stored_accounts["offline"]["Tester"] = {
            .access_token = "Tester", .refresh_token = std::nullopt, .user_info = {"a581ff76-3745-370a-9885-b7c02249396d", "Tester"}};
        accounts.save(dirs.config);
    }

    // Survival selected with Java found and its offline account "Tester" stored, chosen and signed in.
    LauncherApp& open_survival_signed_in() {
        store_tester_account();
        LauncherApp& launcher = open_survival();
        EXPECT_TRUE(frames_until([&] { return quiet(launcher) && launcher.auth_state.status() == auth::AuthStatus::Authorized; }));
        return launcher;
    }

    // Survival signed in, then "Download and launch": synchronised and the game ended with code 3.
    LauncherApp& reach_a_finished_game() {
        LauncherApp& launcher = open_survival_signed_in();
        click("Download and launch");
        EXPECT_TRUE(frames_until([&] { return launcher.launch_state.status().get_if<LaunchStatus::ExitedWithCode>() != nullptr; }));
        return launcher;
    }

    // How many times the game has started.
    std::size_t games_started() const {
        const std::string runs = test_support::read_all(game_runs);
        return static_cast<std::size_t>(std::count(runs.begin(), runs.end(), '\n'));
    }

    // How often the opener was handed `argument`, once the calls so far have arrived.
    std::size_t opened(const std::string& argument) const {
        std::size_t count = 0;
        for (const auto& call : opener.calls()) count += call == std::vector<std::string>{argument} ? 1 : 0;
        return count;
    }
    bool opens(const std::string& argument, std::size_t times = 1) const {
        return test_support::eventually([&] { return opened(argument) >= times; });
    }
    // No instance-list, metadata or Java check task left.
    bool quiet(const LauncherApp& launcher) const {
        return !launcher.manifest_state.is_fetching() && !launcher.metadata_state.is_fetching() && !launcher.java_state.has_check_task();
    }
};

TEST_F(ComposedWindowTest, EveryControlActsWhereThePlayerPressesIt) {
    const version::SyncSetup sync = publish_world();
    LauncherApp& launcher = open_main_window(sync);
    ASSERT_TRUE(frames_until([&] { return !launcher.manifest_state.is_fetching(); }));

    // No instance selected. The accounts row's "+" opens the add-account window, beside the
    // instance row's own "+".
    click("+##accounts");
    ASSERT_TRUE(shown("###add_account"));
    close("Add account###add_account");
    EXPECT_FALSE(shown("###add_account"));
    click("+##new_instance");
    ASSERT_TRUE(shown("###new_instance"));
    EXPECT_NE(ImGui::FindWindowByName("New instance###new_instance")->Flags & ImGuiWindowFlags_NoCollapse, 0);
    ASSERT_TRUE(frames_until([&] { return items->has("Retry", "New instance###new_instance"); }));  // the catalogues are offline
    click("Retry", "New instance###new_instance");
    close("New instance###new_instance");
    EXPECT_FALSE(launcher.new_instance_state.window_open());

    // The delete window removes the local instance.
    click("-##delete_instance");
    ASSERT_TRUE(shown("###delete_instance"));
    click("##delete_instance", "Delete instance###delete_instance");
    click("Old");
    click("I understand that this action is irreversible");
    click("Delete", "Delete instance###delete_instance");
    EXPECT_FALSE(shown("###delete_instance"));
    EXPECT_FALSE(launcher.instance_storage.get_instance("Old").has_value());

    // The bottom bar.
    click("\xE2\x9A\x99##settings");  // ⚙
    ASSERT_TRUE(launcher.config.hide_launcher_after_launch);  // the default
    click("Hide launcher after launch");
    EXPECT_FALSE(saved_config().hide_launcher_after_launch);
    click("Hide launcher after launch");
    EXPECT_TRUE(saved_config().hide_launcher_after_launch);
    click("Hide launcher after launch");  // the window stays while the game runs
    EXPECT_FALSE(saved_config().hide_launcher_after_launch);
    close("Settings###settings");
    EXPECT_FALSE(shown("###settings"));
    click("##language");
    click(lang::LangMessage(lang::LangMessage::LanguageName).to_string(config::Lang::Russian));
    EXPECT_EQ(saved_config().lang, config::Lang::Russian);
    click("##language");
    click("English");
    EXPECT_EQ(saved_config().lang, config::Lang::English);
    click("\xF0\x9F\x93\x82", "##bottom_bar");  // 📂
    EXPECT_TRUE(opens(dirs.launcher_dir().string()));
    const std::size_t manifest_fetches = service.requests(test_support::FakeLauncherService::kManifestPath);
    click("\xF0\x9F\x94\x84");  // 🔄
    ASSERT_TRUE(frames_until([&] { return !launcher.manifest_state.is_fetching(); }));
    EXPECT_EQ(service.requests(test_support::FakeLauncherService::kManifestPath), manifest_fetches + 1);

    // Survival selected: not synchronised, no Java, no account of its prescribed backend.
    click("##instance");
    click("Survival");
    ASSERT_TRUE(frames_until([&] { return quiet(launcher); }));
    EXPECT_EQ(launcher.config.selected_instance_name, "Survival");
    click("\xF0\x9F\x93\x82", "##central");  // 📂
    EXPECT_TRUE(opens((dirs.launcher_dir() / "instances/Survival").string()));

    // The instance settings: a Java of another version is refused, the slider stores its place.
    test_support::write_fake_java(tools / "other/bin/java", test_support::reporting("11.0.2"));
    fake_zenity((tools / "other/bin/java").string(), 0);
    click("\xE2\x9A\x99##instance_settings");
    ASSERT_TRUE(shown("###instance_settings"));
    click("Select Java path");
    EXPECT_EQ(launcher.settings_state.java_path_text, "Invalid Java Installation");
    const std::string memory = launcher.config.xmx.at("Survival");
    click("##memory");
    EXPECT_NE(saved_config().xmx.at("Survival"), memory);
    close("Instance settings###instance_settings");
    EXPECT_FALSE(shown("###instance_settings"));

    // An offline account: the nickname window, closed once, then answered.
    click("Add offline account");
    ASSERT_TRUE(frames_until([&] { return shown("###offline_nickname"); }));
    close("Authorization###offline_nickname");
    EXPECT_FALSE(shown("###offline_nickname"));
    click("Add offline account");
    ASSERT_TRUE(frames_until([&] { return shown("###offline_nickname"); }));
    click("##nickname");
    type("Tester");
    click("Add account", "Authorization###offline_nickname");
    ASSERT_TRUE(frames_until([&] { return launcher.auth_state.status() == auth::AuthStatus::Authorized; }));
    EXPECT_FALSE(shown("###offline_nickname"));
    click("##accounts");
    click("Tester");
    click("+##accounts");  // a new sign-in of the prescribed backend: abandoned
    ASSERT_TRUE(frames_until([&] { return shown("###offline_nickname"); }));
    close("Authorization###offline_nickname");
    ASSERT_TRUE(frames_until([&] { return launcher.auth_state.status() == auth::AuthStatus::Authorized; }));

    // "Download and launch": the Java download and the synchronisation, each cancelled in its
    // window, then "Cancel launch".
    package_server.held_body("/zulu/held.tar.gz", "");
    packages.answer("tar.gz", R"([{"java_version":[17,0,9],"download_url":")" + package_server.url("/zulu/held.tar.gz") + R"("}])");
    service.hold_next_request("/agent/authlib-injector.jar");
    click("Download and launch");
    ASSERT_TRUE(shown("###java_download"));
    ASSERT_TRUE(shown("###sync_progress"));
    click("Cancel download", "Downloading Java...###java_download");
    ASSERT_TRUE(frames_until([&] { return !launcher.java_state.has_download_task(); }));
    click("Cancel download", "Instance sync progress###sync_progress");
    service.release_held_requests();
    ASSERT_TRUE(frames_until([&] { return !launcher.instance_sync_state.is_syncing(); }));
    click("Cancel launch");
    EXPECT_TRUE(items->has("Download and launch"));

    // Again, to the end: the game starts by itself and exits with code 3.
    packages.offer("tar.gz", std::string("/zulu/") + kJavaTop + ".tar.gz", runtime_archive());
    click("Download and launch");
    ASSERT_TRUE(frames_until([&] { return launcher.launch_state.status().get_if<LaunchStatus::ExitedWithCode>() != nullptr; }));
    settled();
    EXPECT_EQ(launcher.instance_sync_state.status(), InstanceSyncStatus::Synced);
    click("Open logs folder");
    EXPECT_TRUE(opens((dirs.launcher_dir() / "logs").string()));

    // Synchronised: the bottom bar's "Sync instance" opens the window with the forced run.
    click("Sync instance", "##bottom_bar");
    ASSERT_TRUE(shown("###sync_instance"));
    close("Sync instance###sync_instance");
    click("Sync instance", "##bottom_bar");
    click("Overwrite optional files");
    EXPECT_TRUE(launcher.instance_sync_state.force_overwrite());
    click("Sync instance", "Sync instance###sync_instance");
    ASSERT_TRUE(frames_until([&] { return !launcher.instance_sync_state.is_syncing(); }));
    EXPECT_EQ(launcher.instance_sync_state.status(), InstanceSyncStatus::Synced);

    // A game that runs until "Kill Minecraft".
    test_support::write_all(hold_game, "");
    click("Launch");
    ASSERT_TRUE(frames_until([&] { return items->has("Kill Minecraft"); }));
    click("Kill Minecraft");
    ASSERT_TRUE(frames_until([&] {
        const auto* exited = launcher.launch_state.status().get_if<LaunchStatus::ExitedWithCode>();
        return exited != nullptr && exited->code == "-1";
    }));

    // "-" forgets the account: the prescribed backend's button is back.
    click("-##accounts");
    EXPECT_TRUE(saved_config().auth_profiles.empty());
    EXPECT_TRUE(items->has("Add offline account"));

    // Creative prescribes nothing: "+" opens the add-account window, whose Telegram sign-in shows
    // the authorization window with its link until "Cancel".
    auth.server.script("GET", test_support::kTgInfoPath, {test_support::replies::tg_info()});
    auth.server.script("POST", test_support::kTgStartPath, {test_support::replies::tg_start()});
    auth.server.script("POST", test_support::kTgPollPath, {test_support::stalled()});
    click("##instance");
    click("Creative");
    ASSERT_TRUE(frames_until([&] { return quiet(launcher); }));
    click("+##accounts");
    click("##backend_type");
    click("Telegram");
    click("##auth_base_url");
    type(auth.telegram_base());
    click("Add and authenticate");
    EXPECT_FALSE(shown("###add_account"));
    ASSERT_TRUE(frames_until([&] { return shown("###authorization"); }));
    const std::string link = launcher.auth_state.sign_in_prompt()->url();
    ASSERT_TRUE(opens(link));  // the sign-in opens it itself
    click("##link", "Authorization###authorization");
    EXPECT_TRUE(opens(link, 2));
    click("Cancel", "Authorization###authorization");
    EXPECT_FALSE(shown("###authorization"));
}

// Counts the times the window `title` appears on the screen, frame by frame, while it lives.
struct Appearances {
    test_support::LauncherScreen& screen;
    int count = 0;
    bool shown = false;

    Appearances(test_support::LauncherScreen& s, const char* title) : screen(s) {
        screen.after_frame = [this, title] {
            const bool now = test_support::drawn_window(title) != nullptr;
            if (now && !shown) ++count;
            shown = now;
        };
    }
    ~Appearances() { screen.after_frame = nullptr; }
    Appearances(const Appearances&) = delete;
    Appearances& operator=(const Appearances&) = delete;
};

// A stored account whose token its service refuses, and that cannot be renewed without the player:
// "Cancel" ends its sign-in. Nothing validates it again by itself and the account reads as not
// signed in; the refresh button validates it without asking the player, and only picking it in the
// list again brings the window back, once. The record's own user name is not its key (an edited
// file), which changes none of this. The windows, the validations and logins the service saw and
// the links the opener was handed are counted.
TEST_F(ComposedWindowTest, ACancelledSignInComesBackOnlyWhenThePlayerPicksTheAccountAgain) {
    const version::SyncSetup sync = publish_world();
    struct Case {
        const char* name;
        AuthBackend backend;
        const char* validation;  // where the stored token is refused
        const char* login;       // what each interactive sign-in begins with at the service; none for elyby
        std::string link;        // the start of the link it opens
    };
    const Case cases[] = {
        {"Telegram", AuthBackend{AuthBackend::Telegram{.auth_base_url = auth.telegram_base()}}, test_support::kTgProfilePath,
         test_support::kTgStartPath, "https://t.me/sorvel_bot?start="},
        {"elyby", AuthBackend{AuthBackend::ElyBy{.client_id = "client", .client_secret = "secret"}}, test_support::kElyAccountPath,
         nullptr, auth.server.url() + "/oauth2/v1?client_id=client&"},
        {"Microsoft", AuthBackend{AuthBackend::Microsoft{}}, test_support::kProfilePath, test_support::kDeviceCodePath,
         "https://www.microsoft.com/link?otc=ABCD-EFGH"},
    };
    namespace replies = test_support::replies;
    auth.script_telegram_login();
    auth.server.script("POST", test_support::kTgPollPath, {test_support::stalled()});
    auth.server.script("POST", test_support::kDeviceCodePath, {replies::device_code()});
    auth.server.script("POST", test_support::kMsTokenPath, {test_support::stalled()});
    for (const Case& c : cases) auth.server.script("GET", c.validation, {replies::status(401)});
    constexpr int kCancels = 4;

    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string user = std::string("Player_") + c.name;
        auth::AuthStorage accounts = auth::AuthStorage::load(dirs.config);
        accounts.stored_accounts[c.backend.get_id()][user] = {
            .access_token = "MARKER-refused", .refresh_token = std::nullopt, .user_info = {"uuid-" + user, "Renamed_" + user}};
        accounts.save(dirs.config);
        dirs.config.selected_instance_name = "Creative";  // no prescribed backend
        dirs.config.auth_profiles["Creative"] = {.auth_backend_id = c.backend.get_id(), .username = user};
        const std::size_t validations_before = auth.server.count(c.validation);
        const std::size_t logins_before = c.login != nullptr ? auth.server.count(c.login) : 0;
        const auto validations = [&] { return auth.server.count(c.validation) - validations_before; };
        const auto logins = [&] { return c.login != nullptr ? auth.server.count(c.login) - logins_before : 0; };
        const auto links = [&] {
            const auto calls = opener.calls();
            return static_cast<std::size_t>(std::count_if(calls.begin(), calls.end(), [&](const std::vector<std::string>& call) {
                return call.size() == 1 && call[0].starts_with(c.link);
            }));
        };
        const Appearances windows(screen, "###authorization");
        LauncherApp& launcher = open_main_window(sync);

        for (int asked = 1;; ++asked) {
            SCOPED_TRACE(asked);
            ASSERT_TRUE(frames_until([&] { return visible("###authorization"); }));
            EXPECT_EQ(windows.count, asked);
            EXPECT_EQ(logins(), c.login != nullptr ? static_cast<std::size_t>(asked) : 0U);
            EXPECT_TRUE(test_support::eventually([&] { return links() >= static_cast<std::size_t>(asked); }));
            click("Cancel", "Authorization###authorization");
            // The Cancel ends the sign-in: no task is left to make another request.
            EXPECT_FALSE(launcher.auth_state.has_task());
            settled();
            EXPECT_FALSE(launcher.auth_state.has_task());
            EXPECT_FALSE(shown("###authorization"));
            EXPECT_EQ(windows.count, asked);
            EXPECT_EQ(validations(), static_cast<std::size_t>(asked));
            EXPECT_EQ(launcher.auth_state.status(), auth::AuthStatus::Error);
            EXPECT_FALSE(test_support::find_drawn(*items, user + " (Authorization error)", "##central").empty()) << items->last_frame_texts();
            if (asked == kCancels) break;
            click("##accounts");  // the player asks for the account again
            click(launcher.auth_state.account_entry_label(c.backend.get_id(), user));
        }

        click("\xF0\x9F\x94\x84");  // 🔄: validated once more, still without the player
        ASSERT_TRUE(frames_until([&] { return quiet(launcher) && !launcher.auth_state.has_task(); }));
        settled();
        EXPECT_EQ(validations(), static_cast<std::size_t>(kCancels + 1));
        EXPECT_EQ(launcher.auth_state.status(), auth::AuthStatus::Error);
        EXPECT_EQ(windows.count, kCancels);
        EXPECT_EQ(logins(), c.login != nullptr ? static_cast<std::size_t>(kCancels) : 0U);
        EXPECT_EQ(links(), static_cast<std::size_t>(kCancels));
    }
}

// The operator publishes a new description of Survival whose document answers 500: the copies on
// disk stand in, "Download and launch" checks the files against them and the game starts, while
// the instance stays outdated; once the document is served again, the next start synchronises it.
TEST_F(ComposedWindowTest, ALaunchAfterAFallbackToTheLocalDocumentsStartsTheGame) {
    LauncherApp& launcher = reach_a_finished_game();
    ASSERT_EQ(games_started(), 1U);
    const auto played = launcher.instance_storage.get_instance("Survival");
    ASSERT_TRUE(played && played->status == version::InstanceStatus::UpToDate);

    nlohmann::json described = playable_document(service, "survival-1.0");
    described["complianceLevel"] = 1;
    const auto newer = service.publish_instance({described}, "Survival", test_support::extra_document());
    service.publish_manifest({newer, service.publish_instance({playable_document(service, "creative-1.0")}, "Creative")});
    service.fail(test_support::FakeLauncherService::version_path("survival-1.0"), 500);
    click("\xF0\x9F\x94\x84");  // 🔄
    ASSERT_TRUE(frames_until([&] { return quiet(launcher) && launcher.metadata_state.status() == MetadataStatus::LocalAfterFetchError; }));
    ASSERT_EQ(launcher.instance_storage.get_instance("Survival")->status, version::InstanceStatus::Outdated);

    click("Download and launch");
    ASSERT_TRUE(frames_until([&] { return games_started() == 2 && launcher.launch_state.status().get_if<LaunchStatus::ExitedWithCode>(); }))
        << "the armed launch never fired";
    settled();
    EXPECT_FALSE(items->has("Cancel launch"));
    EXPECT_EQ(launcher.instance_sync_state.status(), InstanceSyncStatus::NotSynced);
    const auto stored = shared::json::read<std::vector<version::LocalInstance>>(test_support::read_all(dirs.launcher_dir() / "local_instances.json"));
    ASSERT_TRUE(stored.ok());
    const auto survival = std::find_if(stored->begin(), stored->end(),
                                       [](const version::LocalInstance& instance) { return instance.version_info.get_name() == "Survival"; });
    ASSERT_NE(survival, stored->end());
    EXPECT_EQ(survival->version_info, played->version_info);  // not recorded as the new description

    service.publish(test_support::FakeLauncherService::version_path("survival-1.0"), described.dump());
    click("\xF0\x9F\x94\x84");  // 🔄
    ASSERT_TRUE(frames_until([&] { return quiet(launcher) && launcher.metadata_state.status() == MetadataStatus::Loaded; }));
    ASSERT_TRUE(items->has("Download and launch"));
    click("Download and launch");
    ASSERT_TRUE(frames_until([&] { return games_started() == 3 && launcher.launch_state.status().get_if<LaunchStatus::ExitedWithCode>(); }));
    EXPECT_EQ(launcher.instance_sync_state.status(), InstanceSyncStatus::Synced);
    EXPECT_EQ(launcher.instance_storage.get_instance("Survival")->version_info, newer);
    EXPECT_EQ(launcher.instance_storage.get_instance("Survival")->status, version::InstanceStatus::UpToDate);
}

}  // namespace
}  // namespace launcher::app

namespace launcher::app {
namespace {

// Where the card's content is tallest (the prescribed backend's sign-in button in the accounts
// row, the exit code and "Open logs folder" under the Launch button), the card holds it whole.
TEST_F(ComposedWindowTest, TheCardHoldsItsTallestStateWithoutAScrollBar) {
    reach_a_finished_game();
    click("-##accounts");  // no account of the prescribed backend left
    settled();
    ASSERT_TRUE(items->has("Add offline account", "##central"));
    const ImGuiWindow* card = ImGui::FindWindowByName("##central");
    ASSERT_NE(card, nullptr);
    EXPECT_FALSE(card->ScrollbarY);
    EXPECT_EQ(card->ScrollMax.y, 0.0F);
    const auto logs = items->find("Open logs folder", "##central");
    ASSERT_TRUE(logs);
    EXPECT_LE(logs->rect.Max.y, card->Pos.y + card->Size.y - card->WindowPadding.y);  // not cut by the border
    const auto sign_in = items->find("Add offline account", "##central");
    ASSERT_TRUE(sign_in);
    EXPECT_EQ(sign_in->rect.GetWidth(), card->Size.x - 2 * card->WindowPadding.x);  // no room lost to a scroll bar
}

}  // namespace
}  // namespace launcher::app

namespace launcher::app {
namespace {

using gui::RgbaImage;
using test_support::pixel;

// The most saturated green pixel in `area`: the fully covered pixels of a green text.
std::array<int, 3> greenest(const RgbaImage& shot, const ImRect& area) {
    std::array<int, 3> found{};
    int most = -1;
    for (int y = static_cast<int>(area.Min.y); y < static_cast<int>(area.Max.y); ++y) {
        for (int x = static_cast<int>(area.Min.x); x < static_cast<int>(area.Max.x); ++x) {
            const auto p = pixel(shot, x, y);
            if (p[1] - std::max(p[0], p[2]) > most) {
                most = p[1] - std::max(p[0], p[2]);
                found = p;
            }
        }
    }
    return found;
}

std::array<int, 3> rgb(const ImVec4& colour) {
    return {static_cast<int>(std::lround(colour.x * 255)), static_cast<int>(std::lround(colour.y * 255)),
            static_cast<int>(std::lround(colour.z * 255))};
}

::testing::AssertionResult same_colour(std::array<int, 3> seen, std::array<int, 3> expected, int tolerance = 2) {
    for (int i = 0; i < 3; ++i) {
        if (std::abs(seen[i] - expected[i]) > tolerance) {
            return ::testing::AssertionFailure() << "saw (" << seen[0] << ", " << seen[1] << ", " << seen[2] << "), expected ("
                                                 << expected[0] << ", " << expected[1] << ", " << expected[2] << ")";
        }
    }
    return ::testing::AssertionSuccess();
}

// The contrast ratio of two colours as the accessibility guidelines define it.
double contrast(std::array<int, 3> a, std::array<int, 3> b) {
    const auto luminance = [](std::array<int, 3> c) {
        const auto linear = [](int v) {
            const double s = v / 255.0;
            return s <= 0.03928 ? s / 12.92 : std::pow((s + 0.055) / 1.055, 2.4);
        };
        return 0.2126 * linear(c[0]) + 0.7152 * linear(c[1]) + 0.0722 * linear(c[2]);
    };
    const double la = luminance(a), lb = luminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

// "Instance up-to-date", the signed-in name and "Java 17 installed" show one green, the stored
// half-transparent green over the window's background, and the name stays readable on its box in
// both themes.
TEST_F(ComposedWindowTest, OneGreenForEverySuccessAndTheNameReadableOnItsBox) {
    reach_a_finished_game();
    glfwSetCursorPos(glfwGetCurrentContext(), 600, 30);  // nothing hovered
    RgbaImage shot = settled();
    const auto instance = items->find("##instance", "##central");
    const auto accounts = items->find("##accounts", "##central");
    const auto launch = items->find("Launch", "##central");
    ASSERT_TRUE(instance && accounts && launch);
    const float arrow = ImGui::GetFrameHeight();
    const ImRect sync_label(instance->rect.Min.x - 40, instance->rect.Max.y, accounts->rect.Max.x, accounts->rect.Min.y);
    const ImRect name(accounts->rect.Min, ImVec2(accounts->rect.Max.x - arrow, accounts->rect.Max.y));
    const ImRect java_line(accounts->rect.Min.x - 40, accounts->rect.Max.y, accounts->rect.Max.x, launch->rect.Min.y);

    const auto green = rgb(gui::shown_over(kGreen.pick(true), ImGui::GetStyleColorVec4(ImGuiCol_WindowBg)));
    EXPECT_TRUE(same_colour(greenest(shot, sync_label), green));
    EXPECT_TRUE(same_colour(greenest(shot, name), green));
    EXPECT_TRUE(same_colour(greenest(shot, java_line), green));
    // The box's arrow keeps the theme's text colour.
    const auto arrow_pixel = greenest(shot, ImRect(ImVec2(name.Max.x, name.Min.y), accounts->rect.Max));
    EXPECT_LT(arrow_pixel[1] - std::max(arrow_pixel[0], arrow_pixel[2]), 30);

    for (const bool dark : {true, false}) {
        SCOPED_TRACE(dark ? "dark" : "light");
        dark ? gui::use_launcher_style(ImGui::GetStyle()) : ImGui::StyleColorsLight();
        shot = settled();
        // The box right of the short name, before its arrow, holds no text.
        const auto box = pixel(shot, static_cast<int>(name.Max.x) - 6, static_cast<int>(name.GetCenter().y));
        double best = 0;
        for (int y = static_cast<int>(name.Min.y); y < static_cast<int>(name.Max.y); ++y) {
            for (int x = static_cast<int>(name.Min.x); x < static_cast<int>(name.Max.x); ++x) best = std::max(best, contrast(pixel(shot, x, y), box));
        }
        EXPECT_GE(best, 4.5);
    }
    gui::use_launcher_style(ImGui::GetStyle());
}

// Switched to Russian, the sync window grows to nearly the main window's width and still lies
// wholly inside it, close control included; it is opaque over the card below; the new-instance
// window appears in the middle like the others.
TEST_F(ComposedWindowTest, FloatingWindowsStayWhollyInsideTheMainWindowAndHideWhatLiesBelow) {
    reach_a_finished_game();
    click("Sync instance", "##bottom_bar");
    close("Sync instance###sync_instance");
    const auto russian = [](lang::LangMessage message) { return message.to_string(config::Lang::Russian); };
    click("##language");
    click(russian(lang::LangMessage::LanguageName));
    const std::string sync_instance = russian(lang::LangMessage::SyncInstance);
    click(sync_instance, "##bottom_bar");
    const RgbaImage shot = settled();
    const ImGuiWindow* sync = test_support::drawn_window("###sync_instance");
    ASSERT_NE(sync, nullptr);
    const ImRect main_window(ImVec2(0, 0), ImGui::GetIO().DisplaySize);
    EXPECT_GT(sync->Size.x, 600);
    EXPECT_TRUE(main_window.Contains(sync->Rect())) << sync->Pos.x << ", " << sync->Pos.y << " " << sync->Size.x << " x " << sync->Size.y;
    const auto close_control = items->close_control(sync->Name);
    ASSERT_TRUE(close_control);
    EXPECT_TRUE(main_window.Contains(close_control->rect));

    // Right of its check box the window is empty: its own background, whatever the card has below.
    const auto checkbox = items->find(russian(lang::LangMessage::ForceOverwrite), sync->Name);
    const auto launch = items->find(launch_button_text(true, config::Lang::Russian), "##central");
    ASSERT_TRUE(checkbox && launch);
    ImRect empty(ImVec2(checkbox->rect.Max.x + 8, checkbox->rect.Min.y), ImVec2(sync->Pos.x + sync->Size.x - sync->WindowPadding.x, checkbox->rect.Max.y));
    empty.ClipWithFull(launch->rect);
    ASSERT_GT(empty.GetArea(), 100) << "the window should lie over the Launch button";
    const auto background = rgb(ImGui::GetStyleColorVec4(ImGuiCol_WindowBg));
    for (int y = static_cast<int>(empty.Min.y); y < static_cast<int>(empty.Max.y); ++y) {
        for (int x = static_cast<int>(empty.Min.x); x < static_cast<int>(empty.Max.x); ++x) {
            ASSERT_TRUE(same_colour(pixel(shot, x, y), background, 1)) << x << ", " << y;
        }
    }

    close(sync->Name);
    click("+##new_instance");
    const ImGuiWindow* created = test_support::drawn_window("###new_instance");
    ASSERT_NE(created, nullptr);
    EXPECT_NEAR(created->Pos.x + created->Size.x / 2, main_window.GetCenter().x, 1);
    EXPECT_TRUE(main_window.Contains(created->Rect()));
}

// The memory slider's value stands beside it, so its grab covers no digit wherever it is.
TEST_F(ComposedWindowTest, TheMemorySlidersGrabCoversNoDigitOfItsValue) {
    const version::SyncSetup sync = publish_world();
    dirs.config.selected_instance_name = "Survival";
    dirs.config.xmx["Survival"] = "8192M";  // the grab in the middle
    LauncherApp& launcher = open_main_window(sync);
    ASSERT_TRUE(frames_until([&] { return quiet(launcher) && launcher.metadata_state.get_version_metadata(launcher.config) != nullptr; }));
    click("\xE2\x9A\x99##instance_settings");  // ⚙
    const RgbaImage shot = settled();
    const auto slider = items->find("##memory");
    ASSERT_TRUE(slider);
    const auto text = rgb(ImGui::GetStyleColorVec4(ImGuiCol_Text));
    const auto text_pixels = [&](const ImRect& area) {
        int count = 0;
        for (int y = static_cast<int>(area.Min.y); y < static_cast<int>(area.Max.y); ++y) {
            for (int x = static_cast<int>(area.Min.x); x < static_cast<int>(area.Max.x); ++x) count += same_colour(pixel(shot, x, y), text, 8) ? 1 : 0;
        }
        return count;
    };
    EXPECT_EQ(text_pixels(slider->rect), 0);
    EXPECT_GT(text_pixels(ImRect(ImVec2(slider->rect.Max.x, slider->rect.Min.y), ImVec2(slider->rect.Max.x + 80, slider->rect.Max.y))), 20);  // "8192M"
}

}  // namespace
}  // namespace launcher::app

namespace launcher::app {
namespace {

bool has_text(const std::string& texts, std::string_view text) { return texts.find(text) != std::string::npos; }

// Work that ends while the window's loop sleeps: one click starts it, no input follows, and the
// last frame the loop draws shows where the work ended.
using LoopWakeWindowTest = ComposedWindowTest;

TEST_F(LoopWakeWindowTest, AFinishedSyncShowsTheInstanceUpToDateAndLaunch) {
    LauncherApp& launcher = open_survival();
    ASSERT_TRUE(frames_until([&] { return quiet(launcher); }));
    service.hold_next_request("/agent/authlib-injector.jar");
    click("Sync instance", "##bottom_bar");
    ASSERT_TRUE(launcher.instance_sync_state.is_syncing());

    const std::string shown = run_loop([&] { service.release_held_requests(); }, [](const std::string& texts) {
        return has_text(texts, "Instance up-to-date") && !visible("###sync_progress");
    });
    EXPECT_TRUE(has_text(shown, "Instance up-to-date")) << shown;
    EXPECT_FALSE(has_text(shown, "Instance sync progress")) << shown;
    EXPECT_TRUE(items->has("Launch", "##central"));
}

TEST_F(LoopWakeWindowTest, ALaunchWithTheLauncherKeptVisibleShowsTheRunningGame) {
    dirs.config.hide_launcher_after_launch = false;
    test_support::write_all(hold_game, "");
    LauncherApp& launcher = open_survival_signed_in();
    service.hold_next_request("/agent/authlib-injector.jar");
    click("Download and launch");
    ASSERT_TRUE(launcher.instance_sync_state.is_syncing());

    const std::string shown = run_loop([&] { service.release_held_requests(); },
                                       [](const std::string& texts) { return has_text(texts, "Running..."); });
    EXPECT_TRUE(has_text(shown, "Running...")) << shown;
    EXPECT_TRUE(has_text(shown, "Kill Minecraft")) << shown;
    click("Kill Minecraft");
    EXPECT_TRUE(frames_until([&] { return launcher.launch_state.status().get_if<LaunchStatus::ExitedWithCode>() != nullptr; }));
}

TEST_F(LoopWakeWindowTest, ASignInPromptThatComesLateShowsTheAuthorizationWindowWithItsCode) {
    const version::SyncSetup sync = publish_world();
    dirs.config.selected_instance_name = "Creative";  // no prescribed backend
    LauncherApp& launcher = open_main_window(sync);
    ASSERT_TRUE(frames_until([&] { return quiet(launcher); }));
    auth.server.script("POST", test_support::kDeviceCodePath, {test_support::held(test_support::replies::device_code())});
    auth.server.script("POST", test_support::kMsTokenPath, {test_support::stalled()});
    click("+##accounts");
    click("##backend_type");
    click("Microsoft");
    click("Add and authenticate");
    EXPECT_FALSE(launcher.auth_state.sign_in_prompt().has_value());

    const std::string shown = run_loop([&] { auth.server.release(test_support::kDeviceCodePath); }, [](const std::string& texts) {
        return visible("###authorization") && has_text(texts, "ABCD-EFGH");
    });
    EXPECT_TRUE(has_text(shown, "enter the code: ABCD-EFGH")) << shown;
    EXPECT_TRUE(visible("###authorization"));
    click("Cancel", "Authorization###authorization");
}

// "Tester" in "auth_data.json" holds the user name "Other", and the profile service answers 500:
// the loop draws the failure, and the service saw one validation, also after the frames the
// window draws later.
TEST_F(LoopWakeWindowTest, AFailedValidationOfARecordNamedOtherwiseIsShownOnceAndNotRepeated) {
    const version::SyncSetup sync = publish_world();
    const AuthBackend telegram{AuthBackend::Telegram{.auth_base_url = auth.telegram_base()}};
    auth.server.script("GET", test_support::kTgProfilePath, {test_support::held(test_support::replies::status(500))});
    fs::create_directories(dirs.launcher_dir());
    auth::AuthStorage accounts;
    accounts.stored_accounts[telegram.get_id()]["Tester"] = {
        .access_token = "MARKER-tester", .refresh_token = std::nullopt, .user_info = {"uuid-other", "Other"}};
    accounts.save(dirs.config);
    dirs.config.selected_instance_name = "Creative";
    dirs.config.auth_profiles["Creative"] = {.auth_backend_id = telegram.get_id(), .username = "Tester"};
    LauncherApp& launcher = open_main_window(sync);
    ASSERT_TRUE(test_support::eventually([&] { return auth.server.count(test_support::kTgProfilePath) == 1; }));

    // The account list draws its text itself: the loop ends on the state that text shows.
    run_loop([&] { auth.server.release(test_support::kTgProfilePath); },
             [&](const std::string&) { return launcher.auth_state.status() == auth::AuthStatus::Error; });
    EXPECT_EQ(launcher.auth_state.status(), auth::AuthStatus::Error);
    settled();
    EXPECT_FALSE(test_support::find_drawn(*items, "Tester (Authorization error)", "##central").empty()) << items->last_frame_texts();
    EXPECT_FALSE(launcher.auth_state.has_task());
    EXPECT_EQ(auth.server.count(test_support::kTgProfilePath), 1U);
}

}  // namespace
}  // namespace launcher::app

namespace launcher::app {
namespace {

using lang::LangMessage;

// Whether the window `title` lies wholly inside the main window in this frame, centred in it.
::testing::AssertionResult centred_inside(const char* title) {
    const ImGuiWindow* window = test_support::drawn_window(title);
    if (window == nullptr) return ::testing::AssertionFailure() << title << " not drawn";
    const ImRect main_window(ImVec2(0, 0), ImGui::GetIO().DisplaySize);
    const ImVec2 centre = window->Rect().GetCenter();
    if (!main_window.Contains(window->Rect()) || std::abs(centre.x - main_window.GetCenter().x) > 1 ||
        std::abs(centre.y - main_window.GetCenter().y) > 1) {
        return ::testing::AssertionFailure() << title << " at (" << window->Pos.x << ", " << window->Pos.y << "), " << window->Size.x
                                             << " x " << window->Size.y;
    }
    return ::testing::AssertionSuccess();
}

// Each sign-in's authorization window, in English and in Russian, one after the other: from the
// first frame it shows, it lies wholly inside the main window, centred at its size then, with its
// link (an elyby one of over 200 characters, wrapped) and "Cancel" inside it.
TEST_F(ComposedWindowTest, EverySignInWindowFitsInsideTheMainWindowFromItsFirstFrame) {
    const version::SyncSetup sync = publish_world();
    dirs.config.selected_instance_name = "Creative";  // no prescribed backend
    LauncherApp& launcher = open_main_window(sync);
    ASSERT_TRUE(frames_until([&] { return quiet(launcher); }));
    auth.server.script("POST", test_support::kDeviceCodePath, {test_support::replies::device_code()});
    auth.server.script("POST", test_support::kMsTokenPath, {test_support::stalled()});
    auth.server.script("GET", test_support::kTgInfoPath, {test_support::replies::tg_info()});
    auth.server.script("POST", test_support::kTgStartPath, {test_support::replies::tg_start()});
    auth.server.script("POST", test_support::kTgPollPath, {test_support::stalled()});

    for (const config::Lang lang : {config::Lang::English, config::Lang::Russian}) {
        if (lang == config::Lang::Russian) {
            click("##language");
            click(LangMessage(LangMessage::LanguageName).to_string(lang));
        }
        for (const AuthBackendType type : {AuthBackendType::ElyBy, AuthBackendType::Microsoft, AuthBackendType::Telegram}) {
            SCOPED_TRACE(launcher.auth_state.get_type_display_name(type, lang) + (lang == config::Lang::Russian ? " in Russian" : ""));
            click("+##accounts");
            launcher.auth_state.choose_backend_type(type);
            launcher.auth_state.inputs().elyby_client_id = std::string(120, 'c');
            launcher.auth_state.inputs().elyby_client_secret = "secret";
            launcher.auth_state.inputs().telegram_auth_base_url = auth.telegram_base();
            click(LangMessage(LangMessage::AddAndAuthenticate).to_string(lang));

            int shown_frames = 0;
            ASSERT_TRUE(frames_until([&] {
                if (!visible("###authorization")) return false;
                const ImGuiWindow* authorization = test_support::drawn_window("###authorization");
                EXPECT_TRUE(centred_inside("###authorization")) << "frame " << shown_frames;
                for (const char* control : {"##link", "Cancel"}) {
                    const std::string name = control[0] == '#' ? control : LangMessage(LangMessage::Cancel).to_string(lang);
                    const auto item = items->find(name, authorization->Name);
                    EXPECT_TRUE(item && authorization->InnerRect.Contains(item->rect))
                        << name << " in frame " << shown_frames << " reaches (" << item->rect.Max.x << ", " << item->rect.Max.y << ")";
                }
                return ++shown_frames == 3;
            }));
            if (type == AuthBackendType::ElyBy) {
                EXPECT_GE(launcher.auth_state.sign_in_prompt()->url().size(), 200U);
            }
            click(LangMessage(LangMessage::Cancel).to_string(lang), test_support::drawn_window("###authorization")->Name);
            EXPECT_FALSE(shown("###authorization"));
        }
    }
}

// The add-account window, shown again after it grew (elyby's inputs) and after a language switch,
// appears centred at the size it has then, from its first frame.
TEST_F(ComposedWindowTest, AFloatingWindowShownAgainIsCentredAtItsSizeNow) {
    const version::SyncSetup sync = publish_world();
    dirs.config.selected_instance_name = "Creative";
    LauncherApp& launcher = open_main_window(sync);
    ASSERT_TRUE(frames_until([&] { return quiet(launcher); }));
    const auto open_add_account = [&] {
        click_at(items->find("+##accounts")->centre());
        window->draw_frame(screen);  // down
        for (int frame = 0; frame < 3; ++frame) {
            window->draw_frame(screen);  // up, then the frames that follow
            if (visible("###add_account")) {
                EXPECT_TRUE(centred_inside("###add_account")) << "frame " << frame;
            }
        }
        EXPECT_TRUE(visible("###add_account"));
    };
    settled();
    open_add_account();
    click("##backend_type");
    click(launcher.auth_state.get_type_display_name(AuthBackendType::ElyBy, config::Lang::English));
    const float grown = test_support::drawn_window("###add_account")->Size.y;
    close("Add account###add_account");
    settled();
    open_add_account();  // "+" starts the form anew: smaller again
    EXPECT_LT(test_support::drawn_window("###add_account")->Size.y, grown);
    close("Add account###add_account");
    click("##language");
    click(LangMessage(LangMessage::LanguageName).to_string(config::Lang::Russian));
    open_add_account();
}

}  // namespace
}  // namespace launcher::app

namespace launcher::app {
namespace {

// The player acts while a synchronisation, a launch or a game runs: the window keeps showing what
// is true, and the work keeps its files.
struct WorkUnderWayWindowTest : ComposedWindowTest {
    // The partial downloads ("<target>.tmp") below the launcher directory.
    std::vector<fs::path> partial_files() const {
        std::vector<fs::path> found;
        std::error_code ec;
        for (fs::recursive_directory_iterator it(dirs.launcher_dir(), ec), end; !ec && it != end; it.increment(ec)) {
            if (it->path().extension() == ".tmp") found.push_back(it->path());
        }
        return found;
    }
    // Deletes `name` through the delete-instance window, whose list must offer it.
    void delete_through_window(const std::string& name) {
        click("-##delete_instance");
        click("##delete_instance", "Delete instance###delete_instance");
        click(name);
        click("I understand that this action is irreversible");
        click("Delete", "Delete instance###delete_instance");
    }
    // Whether the delete-instance window's list offers `name`; the list is closed again.
    bool offered_for_deletion(const std::string& name) {
        if (!shown("###delete_instance")) click("-##delete_instance");
        click("##delete_instance", "Delete instance###delete_instance");
        const bool offered = items->has(name);
        click("##delete_instance", "Delete instance###delete_instance");
        return offered;
    }
    void select(const std::string& name) {
        click("##instance");
        click(name);
    }
};

TEST_F(WorkUnderWayWindowTest, ARunningGameStaysInViewUntilItEndsAndItsInstanceIsNotOfferedForDeletion) {
    dirs.config.hide_launcher_after_launch = false;
    test_support::write_all(hold_game, "");
    LauncherApp& launcher = open_survival_signed_in();
    click("Download and launch");
    ASSERT_TRUE(frames_until([&] { return items->has("Kill Minecraft"); }));

    EXPECT_FALSE(offered_for_deletion("Survival"));
    delete_through_window("Old");
    ASSERT_FALSE(launcher.instance_storage.get_instance("Old").has_value());
    EXPECT_FALSE(launcher.config.selected_instance_name.has_value());
    EXPECT_TRUE(has_text(items->last_frame_texts(), "Running...")) << items->last_frame_texts();
    EXPECT_TRUE(items->has("Kill Minecraft"));

    // Selected again while it runs: the game, not a second launch.
    select("Survival");
    ASSERT_TRUE(frames_until([&] { return quiet(launcher); }));
    EXPECT_TRUE(items->has("Kill Minecraft"));
    EXPECT_FALSE(items->has("Download and launch") || items->has("Launch"));

    click("Kill Minecraft");
    ASSERT_TRUE(frames_until([&] { return launcher.launch_state.status().get_if<LaunchStatus::ExitedWithCode>() != nullptr; }));
    EXPECT_EQ(launcher.launch_state.status().get_if<LaunchStatus::ExitedWithCode>()->code, "-1");
    EXPECT_EQ(games_started(), 1U);
    EXPECT_TRUE(offered_for_deletion("Survival"));
}

// Another instance deleted while Old synchronises: the synchronisation goes on, and when it ends
// its window closes and Old is up to date, though nothing is selected any more.
TEST_F(WorkUnderWayWindowTest, ASyncThatEndsAfterAnotherInstanceWasDeletedClosesItsWindowAndMarksItsInstance) {
    const version::SyncSetup sync = publish_world();
    const auto old = service.publish_instance({playable_document(service, "old-1.0")}, "Old");
    const auto spare = service.publish_instance({playable_document(service, "spare-1.0")}, "Spare");
    test_support::write_all(dirs.launcher_dir() / "local_instances.json",
                            shared::json::write(std::vector<version::LocalInstance>{{old, version::InstanceStatus::Outdated},
                                                                                    {spare, version::InstanceStatus::Outdated}}));
    dirs.config.selected_instance_name = "Old";
    LauncherApp& launcher = open_main_window(sync);
    ASSERT_TRUE(frames_until([&] { return quiet(launcher); }));
    service.hold_bodies_midway("/files/old-1.0/client.jar");
    click("Sync instance", "##bottom_bar");
    ASSERT_TRUE(visible("###sync_progress"));

    EXPECT_FALSE(offered_for_deletion("Old"));
    delete_through_window("Spare");
    ASSERT_FALSE(launcher.instance_storage.get_instance("Spare").has_value());
    EXPECT_FALSE(launcher.config.selected_instance_name.has_value());
    EXPECT_TRUE(launcher.instance_sync_state.is_syncing());

    service.release_held_requests();
    ASSERT_TRUE(frames_until([&] { return !launcher.instance_sync_state.is_syncing() && !visible("###sync_progress"); }));
    EXPECT_EQ(launcher.instance_storage.get_instance("Old")->status, version::InstanceStatus::UpToDate);
    select("Old");
    ASSERT_TRUE(frames_until([&] { return quiet(launcher) && has_text(items->last_frame_texts(), "Instance up-to-date"); }));
}

// Old and Creative both need Java 17, which is not installed. "Download and launch" on Old starts
// the Java download; Creative picked ends Old's launch, not its download, and meanwhile the delete
// window does not offer Old. The download's end serves both: Creative shows Java 17 installed and
// its "Download and launch" starts the game without downloading the runtime again.
TEST_F(WorkUnderWayWindowTest, AJavaDownloadServesEveryInstanceThatNeedsItAndKeepsItsInstanceFromDeletion) {
    const version::SyncSetup sync = publish_world();
    store_tester_account();
    dirs.config.auth_profiles["Old"] = dirs.config.auth_profiles["Creative"] = dirs.config.auth_profiles["Survival"];
    dirs.config.selected_instance_name = "Old";
    const std::string archive = std::string("/zulu/") + kJavaTop + ".tar.gz";
    packages.offer_held("tar.gz", archive, runtime_archive());
    LauncherApp& launcher = open_main_window(sync);
    ASSERT_TRUE(frames_until([&] { return quiet(launcher) && launcher.auth_state.status() == auth::AuthStatus::Authorized; }));
    ASSERT_EQ(launcher.java_state.status(), JavaStatus::NotInstalled);

    click("Download and launch");
    ASSERT_TRUE(package_server.await_requests(archive, 1));
    select("Creative");
    ASSERT_TRUE(frames_until([&] { return quiet(launcher); }));
    EXPECT_FALSE(launcher.launch_state.launch_after_download());
    ASSERT_TRUE(visible("###java_download"));
    EXPECT_FALSE(offered_for_deletion("Old"));
    close("Delete instance###delete_instance");

    package_server.release(archive);
    ASSERT_TRUE(frames_until([&] { return !launcher.java_state.has_download_task() && quiet(launcher); }));
    settled();
    EXPECT_FALSE(visible("###java_download"));
    EXPECT_EQ(launcher.java_state.status(), JavaStatus::Installed);
    EXPECT_TRUE(has_text(items->last_frame_texts(), "Java 17 installed")) << items->last_frame_texts();
    const std::string installed = (dirs.launcher_dir() / "java/17/bin/java").string();
    EXPECT_EQ(saved_config().java_paths, (std::map<std::string, std::string>{{"Creative", installed}, {"Old", installed}}));
    EXPECT_TRUE(offered_for_deletion("Old"));
    close("Delete instance###delete_instance");

    click("Download and launch");
    EXPECT_FALSE(launcher.java_state.has_download_task());
    ASSERT_TRUE(frames_until([&] { return launcher.launch_state.status().get_if<LaunchStatus::ExitedWithCode>() != nullptr; }));
    EXPECT_EQ(games_started(), 1U);
    EXPECT_EQ(package_server.count(archive), 1U);
}

// "Download and launch" on Survival, then Creative picked while the client jar is half downloaded:
// the launch ends with its synchronisation, so Creative offers "Download and launch" at once, and
// the half-written file goes. A synchronisation the window's closing ends leaves none either.
TEST_F(WorkUnderWayWindowTest, SwitchingInstanceEndsTheLaunchAtOnceAndNoCancelledSyncLeavesAPartialFile) {
    LauncherApp& launcher = open_survival_signed_in();
    service.hold_bodies_midway("/files/survival-1.0/client.jar");
    click("Download and launch");
    ASSERT_TRUE(frames_until([&] { return !partial_files().empty(); }));
    EXPECT_TRUE(items->has("Cancel launch"));

    select("Creative");
    EXPECT_TRUE(items->has("Download and launch"));
    EXPECT_FALSE(items->has("Cancel launch"));
    EXPECT_TRUE(test_support::eventually([&] { return partial_files().empty(); }));
    ASSERT_TRUE(frames_until([&] { return quiet(launcher) && !launcher.instance_sync_state.is_syncing(); }));
    EXPECT_FALSE(visible("###sync_progress"));
    EXPECT_TRUE(items->has("Download and launch"));
    EXPECT_EQ(games_started(), 0U);

    select("Survival");
    ASSERT_TRUE(frames_until([&] { return quiet(launcher); }));
    click("Sync instance", "##bottom_bar");
    ASSERT_TRUE(frames_until([&] { return !partial_files().empty(); }));
    screen.launcher = nullptr;
    app.reset();  // as closing the window does
    EXPECT_EQ(partial_files(), std::vector<fs::path>{});
    service.release_held_requests();
}

}  // namespace
}  // namespace launcher::app
