// Every message of the main window fits its place in English and in Russian: the launcher's own
// screen in a real window (Xvfb under scripts/test.sh), brought into each state through its outside
// services and the pointer, its texts read back from the drawn frame with where they lie.
#include <cfloat>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "auth/auth_storage.hpp"
#include "gui/update_app_view.hpp"
#include "json/json.hpp"
#include "gui/widgets.hpp"
#include "support/composed_main_window.hpp"
#include "support/drawn_texts.hpp"
#include "support/fake_new_instance_services.hpp"
#include "support/fake_opener.hpp"
#include "support/link_breaks.hpp"
#include "version/instance_storage.hpp"

namespace launcher::app {
namespace {

namespace fs = std::filesystem;
using config::Lang;
using lang::LangMessage;
using test_support::FakeLauncherService;

// A text a section shows, in the language it is drawn in, and the window it is drawn in: the card
// ("##central"), a floating window (its "###" identity), or any ("": an open list's).
struct Shown {
    // The text is a function, not a string, because expect_fit asks for it once per language,
    // after the window has settled. It can therefore read live state, such as the address in a
    // sign-in prompt that did not exist when the rows were built.
    std::function<std::string(Lang)> text;
    std::string window = "##central";
};

// Captures the message by value, so the piece can outlive the caller's argument; the translation
// is made when expect_fit calls it.
Shown message(LangMessage shown, std::string in = "##central") {
    return {[shown](Lang lang) { return shown.to_string(lang); }, std::move(in)};
}

// A text that is the same in both languages.
Shown fixed(std::string shown, std::string in) {
    // Serves labels that are not translated, such as "Client ID:", file paths, and a refusal that
    // stays in the language it was stored in.
    return {[shown](Lang) { return shown; }, std::move(in)};
}

// A state of a section, how the player brings the window there (false when it did not get there),
// and what the section then shows.
struct Row {
    const char* state;
    // Runs once per row with the window in English. Most steps go on from where the row before
    // left the window, so rows cannot be reordered or run alone.
    std::function<bool()> reach;
    std::vector<Shown> shown;
};

// Reads the display size on each call, so an ImGui context has to be current.
ImRect main_window() { return ImRect(ImVec2(0, 0), ImGui::GetIO().DisplaySize); }

// An instance the launcher can synchronise and start: a client jar, an empty asset index, no
// libraries, Java 17.
nlohmann::json instance_document(FakeLauncherService& service, const std::string& id) {
    // The empty lists are spelled json::array() because empty braces would not give an empty JSON
    // array.
    nlohmann::json document = {{"id", id},
                               {"type", "release"},
                               {"mainClass", "Game"},
                               {"arguments", {{"game", nlohmann::json::array()}, {"jvm", {"-cp", "${classpath}"}}}},
                               {"javaVersion", {{"component", "java-runtime-gamma"}, {"majorVersion", 17}}},
                               {"libraries", nlohmann::json::array()}};
    // The merge adds top-level keys and replaces those of the same name. The asset index comes
    // from here, which is why a test can make a broken document by erasing "assetIndex" from the
    // result.
    document.update(test_support::published_game_files(service, id));
    return document;
}

struct TextsFitWindowTest : test_support::ComposedMainWindowTest {
    test_support::FakeOpener opener;  // after the fixture: first on its PATH

    // The main window settled in each language: each of `shown` lies inside the contents of its
    // window, nothing of it clipped, every such window lies inside the main window, and the title
    // of each floating window inside its title bar.
    void expect_fit(const std::string& state, const std::vector<Shown>& shown) {
        // The loop ends in Russian and does not restore the language. A caller that goes on to
        // click English labels has to set English again first.
        for (const Lang lang : {Lang::English, Lang::Russian}) {
            SCOPED_TRACE(state + (lang == Lang::English ? ", in English" : ", in Russian"));
            app->config.lang = lang;
            settled();
            // A set, so a window that shows several of the texts has its frame and title checked
            // once per language.
            std::set<const ImGuiWindow*> windows;
            for (const Shown& piece : shown) {
                // Built after settled(), so a text taken from the launcher's state is the one the
                // last frame drew.
                const std::string text = piece.text(lang);
                // Where the window is not named (an open list's), the one that drew the text.
                const std::vector<test_support::DrawnText> drawn = test_support::find_drawn(*items, text, piece.window);
                // A failed ASSERT leaves expect_fit alone: the other language is skipped for this
                // state, while expect_each_fits goes on to the next row.
                ASSERT_FALSE(drawn.empty()) << "\"" << text << "\" was not drawn in " << piece.window << ": " << items->last_frame_texts();
                // The name comes from the drawn text, not from the piece, whose window may be
                // empty. ImGui identifies a window by what follows "###", so the lookup does not
                // depend on the translated title before it.
                const ImGuiWindow* drawn_in = ImGui::FindWindowByName(drawn.front().window.c_str());
                ASSERT_NE(drawn_in, nullptr) << drawn.front().window;
                EXPECT_TRUE(test_support::drawn_inside(*items, text, test_support::content_rect(*drawn_in), drawn_in->Name));
                windows.insert(drawn_in);
            }
            // The text check above is relative to the window. This one covers a window that holds
            // its texts well but itself reaches past the edge of the screen.
            for (const ImGuiWindow* drawn : windows) {
                EXPECT_TRUE(main_window().Contains(drawn->Rect())) << drawn->Name;
                if ((drawn->Flags & ImGuiWindowFlags_NoTitleBar) != 0) continue;
                for (const test_support::DrawnText& title : items->last_frame_placed_texts()) {
                    // A title is recognised by its top left corner lying in the title bar. Asking
                    // for the whole rectangle here would pass over a title that is too wide, which
                    // is just the case the next check has to catch.
                    if (title.window != drawn->Name || !drawn->TitleBarRect().Contains(title.rect.Min)) continue;
                    EXPECT_TRUE(test_support::drawn_inside(*items, title.text, drawn->TitleBarRect(), drawn->Name));
                }
            }
        }
    }

    // Each state in turn, reached and its texts checked in both languages.
    void expect_each_fits(const std::vector<Row>& rows) {
        for (const Row& row : rows) {
            // The expect_fit of the row before left the window in Russian.
            app->config.lang = Lang::English;  // the labels the steps click
            // Stops the whole run, unlike a text that does not fit: the later states build on this
            // one, so their failures would say nothing new.
            ASSERT_TRUE(row.reach()) << row.state << "; the last frame drew:\n" << items->last_frame_texts();
            expect_fit(row.state, row.shown);
        }
    }

    // The authentication agent and the assets' objects served here.
    version::SyncSetup sync_setup() {
        // Publishes the agent on each call and passes on the digest that publishing returned, so
        // the address and the digest always belong together. The system and architecture are
        // fixed, so the outcome does not depend on the machine running the test.
        const test_support::Published agent = service.publish("/agent/authlib-injector.jar", "authentication agent");
        return {.agent_url = agent.url, .agent_sha1 = agent.sha1, .resources_base_url = service.url("/objects"), .os = "linux", .arch = "x86_64"};
    }
    // One published instance, "Playable", selected; the main window opened.
    void open_playable() {
        // The manifest and the selection have to be in place before the window opens, since the
        // launcher is built from dirs.config. After that, the tests read and change app->config
        // instead.
        service.publish_manifest({service.publish_instance({instance_document(service, "playable-1.0")}, "Playable")});
        dirs.config.selected_instance_name = "Playable";
        open_main_window(sync_setup());
    }

    // Clicks `entry` of an open list, then draws frame after frame until `grown`: in every frame,
    // the floating window `title` lies wholly inside the main window once it shows.
    void click_and_watch(std::string_view entry, const char* title, const std::function<bool()>& grown) {
        // The entry's place is read after the list has settled; a centre taken while the list
        // still moves could make the click land on another entry.
        settled();
        const auto item = items->find(entry);
        ASSERT_TRUE(item) << entry;
        click_at(item->centre());
        int frame = 0;
        // The condition given to frames_until doubles as the check made in each frame. It looks at
        // the window before it asks grown(), so the frame in which the growth completes is checked
        // as well.
        EXPECT_TRUE(frames_until([&] {
            const ImGuiWindow* floating = test_support::drawn_window(title);
            // ImGui can keep a new window hidden while it measures its contents; its rectangle is
            // not yet what the player sees, so such frames are passed over.
            if (floating != nullptr && !floating->Hidden) {
                EXPECT_TRUE(main_window().Contains(floating->Rect()))
                    << title << " in frame " << frame << " after the click: (" << floating->Pos.x << ", " << floating->Pos.y << "), "
                    << floating->Size.x << " x " << floating->Size.y;
            }
            ++frame;
            return grown();
        })) << title << " never grew";
    }

    // Two clicks: the first opens the list, the second picks the entry by its label.
    void select(const std::string& name) {
        click("##instance");
        click(name);
    }
    // No instance-list, metadata or Java check task left.
    bool quiet() const {
        // Synchronisation and account tasks are left out on purpose of this condition: a test that
        // depends on them waits for them separately, through sync_ended() or has_task().
        return !app->manifest_state.is_fetching() && !app->metadata_state.is_fetching() && !app->java_state.has_check_task();
    }
    bool frames_until_quiet() {
        return frames_until([&] { return quiet(); });
    }
    // Tells that no synchronisation is running, not how it went, and holds as well when none was
    // started. Callers that care about the outcome compare status() afterwards.
    bool sync_ended() {
        return frames_until([&] { return !app->instance_sync_state.is_syncing(); });
    }
};

// The synchronisation section's label in each of its states, and its two windows.
TEST_F(TextsFitWindowTest, TheSyncSectionsMessagesFitInBothLanguages) {
    // The five entries are kept in variables because later rows publish the manifest again with
    // the first one replaced and the other four unchanged.
    const auto playable = service.publish_instance({instance_document(service, "playable-1.0")}, "Playable");
    const auto creative = service.publish_instance({instance_document(service, "creative-1.0")}, "Creative");
    // A library whose repository cannot be reached (the jar on disk has no digest: the first
    // request asks the repository for one), and a document without an asset index.
    nlohmann::json unreachable_document = instance_document(service, "unreachable-1.0");
    // The library's own repository address overrides nothing else: the client jar, the asset index
    // and the agent still come from the test's service, so the library is the one thing that
    // cannot be reached.
    unreachable_document["libraries"] = {{{"name", "g:a:1"}, {"url", test_support::offline_url("/maven/")}}};
    const auto unreachable = service.publish_instance({unreachable_document}, "Unreachable");
    // The folder follows from the library's name: "g:a:1" gives g/a/1 and the file a-1.jar.
    fs::create_directories(dirs.launcher_dir() / "libraries/g/a/1");
    test_support::write_all(dirs.launcher_dir() / "libraries/g/a/1/a-1.jar", "jar");
    nlohmann::json broken_document = instance_document(service, "broken-1.0");
    // The document itself is still served and fetched without trouble; what fails is the
    // synchronisation that needs the index.
    broken_document.erase("assetIndex");
    const auto broken = service.publish_instance({broken_document}, "Broken");
    const auto failing = service.publish_instance({instance_document(service, "failing-1.0")}, "Failing");
    // Nothing of this instance was ever fetched, so there is no copy on disk to fall back on and
    // its metadata ends as Failed. "Playable" meets the same error later, but after its document
    // was stored.
    service.fail(FakeLauncherService::version_path("failing-1.0"), 500);
    service.publish_manifest({playable, creative, unreachable, broken, failing});
    open_main_window(sync_setup());
    ASSERT_TRUE(frames_until_quiet());

    const std::string progress = "###sync_progress";
    const std::string sync_window = "###sync_instance";
    // `name` selected and synchronised from the bottom bar, ending as `expected`.
    const auto synchronised = [&](const std::string& name, InstanceSyncStatus expected) {
        // Returns false when the metadata does not settle or the status differs, and the row then
        // fails with its name and the texts of the last frame.
        select(name);
        if (!frames_until_quiet()) return false;
        // The click is limited to the bottom bar because the window of a forced synchronisation
        // carries the same label.
        click("Sync instance", "##bottom_bar");
        return sync_ended() && app->instance_sync_state.status() == expected;
    };
    // One continuous session: "Playable" is fetched, synchronised, opened for a forced run and
    // then loses its server in two ways; after it "Creative" downloads, and "Unreachable",
    // "Broken" and "Failing" each show their own error.
    const std::vector<Row> rows{
        {"no instance selected", [] { return true; }, {message(LangMessage::NoMetadata)}},
        {"its documents on their way",
         [&] {
             // The hold has to be set before the selection, which starts the request. Set
             // afterwards, the document could arrive before the frame with this label is checked.
             service.hold_next_request(FakeLauncherService::version_path("playable-1.0"));
             select("Playable");
             return app->metadata_state.is_fetching();
         },
         {message(LangMessage::GettingMetadata)}},
        {"fetched, not synchronised",
         [&] {
             service.release_held_requests();
             return frames_until_quiet();
         },
         {message(LangMessage::InstanceNotSynced)}},
        {"checking its files",
         [&] {
             const std::string index = "/files/indexes/playable-1.0.json";
             // The index may have been asked for earlier, so the row remembers the count and waits
             // for it to rise. Waiting for a count above zero could succeed before the held
             // request has arrived.
             const std::size_t fetched = service.requests(index);
             service.hold_next_request(index);
             click("Sync instance", "##bottom_bar");
             return frames_until([&] { return service.requests(index) > fetched; });
         },
         {message(LangMessage::CheckingFiles, progress), message(LangMessage::CancelDownload, progress)}},
        {"synchronised",
         [&] {
             // Letting the index through lets the run finish by itself, so this row needs no
             // click.
             service.release_held_requests();
             return sync_ended();
         },
         {message(LangMessage::InstanceSynced)}},
        {"the window of a forced synchronisation",
         [&] {
             // The same button as before, but the instance is now synchronised, so the click opens
             // a window instead of starting a run.
             click("Sync instance", "##bottom_bar");
             return shown(sync_window.c_str());
         },
         {message(LangMessage::ForceOverwrite, sync_window), message(LangMessage::ForceOverwriteWarning, sync_window),
          message(LangMessage::SyncInstance, sync_window)}},
        {"its new documents refused, the copies on disk read",
         [&] {
             // The open window is closed by its full name, read from ImGui, because the part
             // before "###" is a title that changes with the language.
             close(test_support::drawn_window(sync_window.c_str())->Name);
             nlohmann::json changed = instance_document(service, "playable-1.0");
             // Changes the document's content and with it its digest. The entry in the new
             // manifest no longer matches the copy on disk, so the launcher has to ask the server,
             // which answers 500, and falls back on the old copy.
             changed["complianceLevel"] = 1;
             const auto newer = service.publish_instance({changed}, "Playable");
             service.publish_manifest({newer, creative, unreachable, broken, failing});
             service.fail(FakeLauncherService::version_path("playable-1.0"), 500);
             click("\xF0\x9F\x94\x84");  // 🔄
             // Both conditions are needed: the status names the outcome, and quiet() makes sure
             // that no instance-list or Java task is still about to change what is drawn.
             return frames_until([&] { return quiet() && app->metadata_state.status() == MetadataStatus::LocalAfterFetchError; });
         },
         {message(LangMessage::ReadLocalRemoteError)}},
        {"its documents out of reach, the copies on disk read",
         [&] {
             // A copy of the first entry with another address and another digest: the copy on disk
             // does not match it, and the address cannot be reached. The result is LocalOffline,
             // where the refused request above gave LocalAfterFetchError.
             shared::version::VersionInfo moved = playable;
             moved.url = test_support::offline_url("/versions/playable-1.0/playable-1.0.json");
             moved.sha1 = std::string(40, '0');
             service.publish_manifest({moved, creative, unreachable, broken, failing});
             click("\xF0\x9F\x94\x84");  // 🔄
             return frames_until([&] { return quiet() && app->metadata_state.status() == MetadataStatus::LocalOffline; });
         },
         {message(LangMessage::ReadLocalOffline)}},
        {"downloading its files",
         [&] {
             // An instance that was not synchronised yet is needed here, since its client jar must
             // still be missing for a download to begin.
             select("Creative");
             if (!frames_until_quiet()) return false;
             service.hold_next_request("/files/creative-1.0/client.jar");
             click("Sync instance", "##bottom_bar");
             // A count above zero is enough for this path: before this click nothing had asked for
             // the jar of "Creative".
             return frames_until([&] { return service.requests("/files/creative-1.0/client.jar") > 0; });
         },
         {message(LangMessage::DownloadingFiles, progress), message(LangMessage::CancelDownload, progress)}},
        {"the synchronisation's server out of reach",
         [&] {
             // The held download of "Creative" has to end before another run is started; otherwise
             // the status read next could belong to the wrong instance.
             service.release_held_requests();
             return sync_ended() && synchronised("Unreachable", InstanceSyncStatus::NoConnection);
         },
         {message(LangMessage::NoConnectionToSyncServer)}},
        {"a document the synchronisation cannot use",
         [&] { return synchronised("Broken", InstanceSyncStatus::SyncError); },
         {message(LangMessage::InstanceSyncError)}},
        {"documents that cannot be had",
         [&] {
             select("Failing");
             // Failed has to come from this selection: the instances selected before it had their
             // documents fetched.
             return frames_until([&] { return quiet() && app->metadata_state.status() == MetadataStatus::Failed; });
         },
         {message(LangMessage::ErrorGettingMetadata)}},
    };
    expect_each_fits(rows);
}

// A floating window that grows while it is open lies wholly inside the main window in every frame,
// the one it grows in included: the sync window when the language switches under it, the
// add-account window when Telegram or elyby adds its inputs.
TEST_F(TextsFitWindowTest, AFloatingWindowThatGrowsWhileOpenStaysInsideTheMainWindow) {
    open_playable();
    ASSERT_TRUE(frames_until_quiet());
    click("Sync instance", "##bottom_bar");
    // The first click synchronises and the second, on an instance already synchronised, opens the
    // window. Without waiting in between, the second click would meet a run still in progress.
    ASSERT_TRUE(sync_ended());
    click("Sync instance", "##bottom_bar");  // synchronised: the window of a forced run
    ASSERT_TRUE(shown("###sync_instance"));
    // The width in English is the measure for the growth: the watch below ends when the language
    // is Russian and the window is wider than this. If the Russian texts were no wider, the test
    // would fail as "never grew".
    const float english_width = test_support::drawn_window("###sync_instance")->Size.x;
    click("##language");
    click_and_watch(LangMessage(LangMessage::LanguageName).to_string(Lang::Russian), "###sync_instance", [&] {
        return app->config.lang == Lang::Russian && test_support::drawn_window("###sync_instance")->Size.x > english_width;
    });
    close(test_support::drawn_window("###sync_instance")->Name);
    // Back to English through the list itself, as the clicks that follow use English labels.
    click("##language");
    click("English");

    click("+##accounts");
    ASSERT_TRUE(shown("###add_account"));
    for (const AuthBackendType type : {AuthBackendType::Telegram, AuthBackendType::ElyBy}) {
        // The input that tells the two kinds apart: choosing the kind makes this field appear, and
        // its arrival is what makes the window grow.
        const char* input = type == AuthBackendType::Telegram ? "##auth_base_url" : "##client_secret";
        SCOPED_TRACE(input);
        click("##backend_type");
        click_and_watch(app->auth_state.get_type_display_name(type, Lang::English), "###add_account", [&] {
            const ImGuiWindow* add_account = test_support::drawn_window("###add_account");
            // The field's presence alone does not end the watch. ImGui can lay a new item out in a
            // frame where the window still has its old size, so the field must also lie within the
            // window's inner rectangle before the window counts as grown.
            const auto field = items->has(input) ? items->find(input) : std::nullopt;
            return field && add_account->InnerRect.Contains(field->rect);
        });
    }
}

// The elyby link in the authorization window, in both languages: its address and path stay on the
// first line, every line ends after the last separator that fits (or, a run longer than a line, is
// full), and all of it lies inside the window.
TEST_F(TextsFitWindowTest, TheElybyLinkBreaksAfterTheLastSeparatorThatFits) {
    open_playable();
    ASSERT_TRUE(frames_until_quiet());
    click("+##accounts");
    click("##backend_type");
    click(app->auth_state.get_type_display_name(AuthBackendType::ElyBy, Lang::English));
    click("##client_id");
    // A run of 120 equal characters without a separator makes the link take several lines and
    // brings in the case of a run that has to be broken in the middle.
    type(std::string(120, 'c'));
    click("Add and authenticate");
    ASSERT_TRUE(frames_until([&] { return visible("###authorization"); }));
    // The prompt exists while a sign-in is waiting, so it is read after the authorization window
    // has become visible.
    const std::string link = app->auth_state.sign_in_prompt()->url();
    ASSERT_TRUE(link.starts_with("http://127.0.0.1:")) << link;

    for (const Lang lang : {Lang::English, Lang::Russian}) {
        SCOPED_TRACE(lang == Lang::English ? "English" : "Russian");
        app->config.lang = lang;
        settled();
        const ImGuiWindow* authorization = test_support::drawn_window("###authorization");
        ASSERT_NE(authorization, nullptr);
        const ImRect contents = test_support::content_rect(*authorization);
        EXPECT_TRUE(main_window().Contains(authorization->Rect()));
        EXPECT_TRUE(test_support::drawn_inside(*items, link, contents, "###authorization"));
        // One entry per drawn line, in the order of the link. At least two are required, since a
        // link that fits on one line would leave the breaking untested.
        const std::vector<test_support::DrawnText> lines = test_support::find_drawn(*items, link, "###authorization");
        ASSERT_GE(lines.size(), 2U);
        // One past the question mark, so the mark belongs to the part that must stay whole: for
        // "a/b?c=1" the mark is at 3, path_end is 4 and the first line has to start with "a/b?".
        const std::size_t path_end = link.find('?') + 1;
        EXPECT_TRUE(lines[0].text.starts_with(link.substr(0, path_end))) << lines[0].text;
        std::vector<std::string> texts;
        for (const test_support::DrawnText& line : lines) texts.push_back(line.text);
        // The width comes from the function the gui code offers for floating windows, so the
        // expected breaks follow a change of that width without a number to adjust here.
        EXPECT_TRUE(test_support::breaks_like_a_link(texts, gui::floating_content_width()));
    }
    // The loop ended in Russian; the English label is needed to abandon the sign-in, which is
    // still waiting.
    app->config.lang = Lang::English;
    click("Cancel", test_support::drawn_window("###authorization")->Name);
}

// The accounts section: the account list's value in each sign-in state, the sign-in button of each
// prescribed backend, and the add-account, authorization and nickname windows.
TEST_F(TextsFitWindowTest, TheAccountsSectionsMessagesFitInBothLanguages) {
    const AuthBackend telegram{AuthBackend::Telegram{.auth_base_url = auth.telegram_base()}};
    const AuthBackend unreachable_telegram{AuthBackend::Telegram{.auth_base_url = test_support::offline_url("/tg")}};
    // Wraps a backend into the extra document of an instance, under the key "auth_backend". An
    // instance published without it prescribes nothing and leaves the choice of kind to the
    // player.
    const auto prescribing = [](const nlohmann::json& backend) { return nlohmann::json{{"auth_backend", backend}}; };
    std::vector<shared::version::VersionInfo> entries;
    const auto publish = [&](const std::string& name, const std::optional<nlohmann::json>& extra = std::nullopt) {
        // The document's id is made from the name, as "Nick" gives "Nick-1.0", so each instance
        // has its own document and files.
        entries.push_back(service.publish_instance({instance_document(service, name + "-1.0")}, name, extra));
    };
    publish("Open");
    publish("Nick", prescribing({{"type", "offline"}}));
    // The same server under another base address. The stored Telegram accounts were made for the
    // plain address, and the row for this instance expects the button to sign in, not one of those
    // accounts.
    publish("Tele", prescribing({{"type", "telegram"}, {"auth_base_url", auth.telegram_base() + "/other"}}));
    publish("Micro", prescribing({{"type", "microsoft"}}));
    publish("Ely", prescribing({{"type", "elyby"}, {"client_id", "id"}, {"client_secret", "secret"}}));
    service.publish_manifest(entries);
    // Telegram accounts, one of them with a service that cannot be reached.
    auth::AuthStorage accounts;
    for (const auto& [backend, name] : {std::pair{telegram, "Tester"}, std::pair{telegram, "Player"}, std::pair{telegram, "Gamer"},
                                        std::pair{unreachable_telegram, "Pilot"}}) {
        // Accounts are stored by backend id, then by name. The first three share one id, and
        // "Pilot" lies under the id of the backend that cannot be reached.
        accounts.stored_accounts[backend.get_id()][name] = {.access_token = "MARKER", .refresh_token = std::nullopt, .user_info = {"uuid", name}};
    }
    fs::create_directories(dirs.launcher_dir());
    // Saved before the window opens, so that the launcher finds the accounts when it starts.
    accounts.save(dirs.config);
    dirs.config.selected_instance_name = "Open";
    open_main_window(sync_setup());
    ASSERT_TRUE(frames_until_quiet());
    // The replies are used up in order, one per confirmation: the first is held and then answers
    // for "Tester", the 500 goes to "Player" and the 524 to "Gamer". The rows have to choose the
    // accounts in this same order. "Pilot" uses another address and takes none of them.
    auth.server.script("GET", test_support::kTgProfilePath,
                       {test_support::held(test_support::replies::user_info("Tester")), test_support::replies::status(500),
                        test_support::replies::status(524)});
    auth.server.script("POST", test_support::kDeviceCodePath, {test_support::replies::device_code()});
    // The token request stays without an answer, so the sign-in with a device code keeps waiting
    // and its window stays open while both languages are checked. The Telegram poll below is
    // stalled for the same reason.
    auth.server.script("POST", test_support::kMsTokenPath, {test_support::stalled()});
    auth.server.script("GET", test_support::kTgInfoPath, {test_support::replies::tg_info()});
    auth.server.script("POST", test_support::kTgStartPath, {test_support::replies::tg_start()});
    auth.server.script("POST", test_support::kTgPollPath, {test_support::stalled()});

    // The account list's value: the chosen name and its sign-in status.
    const auto value = [](const std::string& name, LangMessage status) {
        // Builds the text as the list shows it: the name "Tester" gives "Tester (" followed by the
        // translated status and ")". The name stays the same in both languages.
        return Shown{[name, status](Lang lang) { return name + " (" + status.to_string(lang) + ")"; }};
    };
    const auto type_name = [&](AuthBackendType type, std::string in) {
        return Shown{[this, type](Lang lang) { return app->auth_state.get_type_display_name(type, lang); }, std::move(in)};
    };
    const auto prompt = [&](std::string in) {
        // Reads the prompt at the moment of the check. This may be used in rows where a sign-in is
        // waiting, because the prompt is dereferenced without a test.
        return Shown{[this](Lang lang) { return app->auth_state.sign_in_prompt()->to_string(lang); }, std::move(in)};
    };
    const auto selected_until_quiet = [&](const std::string& name) {
        select(name);
        // Selecting an instance can also start work on its account, so this waits for the account
        // task on top of quiet().
        return frames_until([&] { return quiet() && !app->auth_state.has_task(); });
    };
    // Chooses the account in the list, whose confirmation starts at once.
    const auto chosen = [&](const AuthBackend& backend, const std::string& name) {
        click("##accounts");
        click(app->auth_state.account_entry_label(backend.get_id(), name));
        // The profile is compared after the click to make sure the intended account was taken; a
        // list entry that was missed would otherwise show up as a wrong status later on.
        const config::AuthProfile* profile = app->config.get_selected_auth_profile();
        return profile != nullptr && profile->username == name;
    };
    const std::string add = "###add_account";
    const std::string authorization = "###authorization";
    const std::string nickname = "###offline_nickname";
    // The authorization window's sign-in abandoned, and one of `type` started from the add-account window.
    const auto sign_in_anew = [&](AuthBackendType type) {
        // The sign-in of the row before is still waiting and its window is open, so it is given up
        // before the add-account window can be used for the next one.
        click("Cancel", test_support::drawn_window(authorization.c_str())->Name);
        click("+##accounts");
        click("##backend_type");
        click(app->auth_state.get_type_display_name(type, Lang::English));
        click("Add and authenticate");
    };
    const std::vector<Row> rows{
        {"no account chosen", [] { return true; }, {message(LangMessage::SelectAccount)}},
        {"the chosen account being confirmed", [&] { return chosen(telegram, "Tester"); }, {value("Tester", LangMessage::Authorizing)}},
        {"its service refusing it",
         [&] {
             // "Tester" has to finish before "Player" is chosen. Otherwise a confirmation could be
             // cut short and the scripted replies would no longer line up with the accounts.
             auth.server.release(test_support::kTgProfilePath);
             return frames_until([&] { return !app->auth_state.has_task(); }) && chosen(telegram, "Player") &&
                    frames_until([&] { return !app->auth_state.has_task(); });
         },
         {value("Player", LangMessage::UnknownAuthError)}},
        {"its service too slow",
         [&] { return chosen(telegram, "Gamer") && frames_until([&] { return !app->auth_state.has_task(); }); },
         {value("Gamer", LangMessage::AuthTimeout)}},
        {"its service out of reach",
         [&] { return chosen(unreachable_telegram, "Pilot") && frames_until([&] { return !app->auth_state.has_task(); }); },
         {value("Pilot", LangMessage::Offline)}},
        {"offline accounts prescribed", [&] { return selected_until_quiet("Nick"); }, {message(LangMessage::AddOfflineAccount)}},
        {"Telegram prescribed", [&] { return selected_until_quiet("Tele"); }, {message(LangMessage::authorize_using("Telegram"))}},
        {"Microsoft prescribed", [&] { return selected_until_quiet("Micro"); }, {message(LangMessage::authorize_using("Microsoft"))}},
        {"elyby prescribed",
         [&] { return selected_until_quiet("Ely"); },
         {Shown{[&](Lang lang) { return app->auth_state.sign_in_button_label(AuthBackend{AuthBackend::ElyBy{"id", "secret"}}, lang); }}}},
        {"the add-account window",
         [&] {
             // Returns to the instance that prescribes no backend, since the add-account window
             // with its choice of kinds is wanted here, not the button of one prescribed kind.
             if (!selected_until_quiet("Open")) return false;
             click("+##accounts");
             return shown(add.c_str());
         },
         {message(LangMessage::SelectAccount, add), type_name(AuthBackendType::Microsoft, add), message(LangMessage::AddAndAuthenticate, add)}},
        {"its list of kinds",
         [&] {
             // The list is left open for the next row. Its entries are looked up with an empty
             // window name because ImGui draws an open list in a window of its own.
             click("##backend_type");
             return items->has(app->auth_state.get_type_display_name(AuthBackendType::Offline, Lang::English));
         },
         {type_name(AuthBackendType::Microsoft, ""), type_name(AuthBackendType::ElyBy, ""), type_name(AuthBackendType::Telegram, ""),
          type_name(AuthBackendType::Offline, "")}},
        {"elyby's inputs",
         [&] {
             // Picks from the list the row before left open, so there is no click on
             // "##backend_type" here; the Telegram row, which finds the list closed, needs one.
             click(app->auth_state.get_type_display_name(AuthBackendType::ElyBy, Lang::English));
             return items->has("##client_secret");
         },
         {fixed("Client ID:", add), fixed("Client Secret:", add), message(LangMessage::AddAndAuthenticate, add)}},
        {"Telegram's input",
         [&] {
             click("##backend_type");
             click(app->auth_state.get_type_display_name(AuthBackendType::Telegram, Lang::English));
             return items->has("##auth_base_url");
         },
         {fixed("Auth Base URL:", add)}},
        {"a sign-in in the browser",
         [&] {
             click("##auth_base_url");
             // The address of the test's own service, so the sign-in gets the scripted info and
             // start replies and then waits at the stalled poll.
             type(auth.telegram_base());
             click("Add and authenticate");
             return frames_until([&] { return visible(authorization.c_str()); });
         },
         {prompt(authorization), message(LangMessage::Cancel, authorization)}},
        {"a sign-in with a device code",
         [&] {
             sign_in_anew(AuthBackendType::Microsoft);
             return frames_until([&] { return visible(authorization.c_str()); });
         },
         {prompt(authorization), message(LangMessage::Cancel, authorization)}},
        {"an offline nickname asked for",
         [&] {
             sign_in_anew(AuthBackendType::Offline);
             return frames_until([&] { return visible(nickname.c_str()); });
         },
         {message(LangMessage::EnterNickname, nickname), message(LangMessage::AddAccount, nickname)}},
    };
    expect_each_fits(rows);
}

// The launch section: the Java line in each state, the launch row's buttons and labels, and the
// Java download's window.
TEST_F(TextsFitWindowTest, TheLaunchSectionsMessagesFitInBothLanguages) {
    const fs::path hold_java = tools / "hold-java";
    const fs::path hold_game = tools / "hold-game";
    // A java that reports 17.0.9 once "hold-java" is gone, and, run as the game, exits with code 3
    // or runs while "hold-game" exists.
    const fs::path java = tools / "jvms/17/bin/java";
    // The script tells its two uses apart by the first argument. With "-version" it waits until
    // hold-java is gone; otherwise it runs as the game, and either becomes a long sleep or exits
    // with 3. The exec replaces the shell, so stopping the game reaches the sleeping process
    // itself and leaves no child behind.
    const std::string java_script = test_support::fake_java_script(
        {test_support::reporting("17.0.9").stderr_text, 0,
         "case \"$1\" in -version) while [ -e '" + hold_java.string() + "' ]; do sleep 0.01; done;; *) if [ -e '" + hold_game.string() +
             "' ]; then exec sleep 100; fi; exit 3;; esac"});
    // A function, because one row removes this Java to make a launch fail and the next has to put
    // it back. Without the permission bits the script could not be started.
    const auto install_java = [&] {
        fs::create_directories(java.parent_path());
        test_support::write_all(java, java_script);
        fs::permissions(java, fs::perms::owner_all);
    };
    install_java();
    // Present before the window opens, so the first check of this Java stops at "checking" until a
    // row removes the file.
    test_support::write_all(hold_java, "");

    nlohmann::json modern = instance_document(service, "modern-1.0");
    // No Java 21 is installed by this test, so this instance leads to the download rows, while the
    // other two use the Java 17 above.
    modern["javaVersion"]["majorVersion"] = 21;
    const AuthBackend offline{AuthBackend::Offline{}};
    const AuthBackend unreachable_telegram{AuthBackend::Telegram{.auth_base_url = test_support::offline_url("/tg")}};
    service.publish_manifest({service.publish_instance({instance_document(service, "survival-1.0")}, "Survival", test_support::extra_document()),
                              service.publish_instance({modern}, "Modern", test_support::extra_document()),
                              service.publish_instance({instance_document(service, "remote-1.0")}, "Remote")});
    auth::AuthStorage accounts;
    for (const auto& [instance, backend] :
         {std::pair{"Survival", offline}, std::pair{"Modern", offline}, std::pair{"Remote", unreachable_telegram}}) {
        accounts.stored_accounts[backend.get_id()]["Tester"] = {
            .access_token = "Tester", .refresh_token = std::nullopt, .user_info = {"uuid", "Tester"}};
        // Each instance gets its account in the configuration, so selecting it is enough and the
        // rows need no clicks in the account list.
        dirs.config.auth_profiles[instance] = {.auth_backend_id = backend.get_id(), .username = "Tester"};
    }
    fs::create_directories(dirs.launcher_dir());
    accounts.save(dirs.config);
    // The window has to stay on screen while the game runs, as the labels of that state are read
    // from its frames.
    dirs.config.hide_launcher_after_launch = false;
    open_main_window(sync_setup());
    ASSERT_TRUE(frames_until_quiet());

    // Holds for an exit with a code, not for a launch that failed, which has a status of its own.
    // The rows rely on this to tell a fresh exit from the failed launch before it.
    const auto exited = [&] { return app->launch_state.status().get_if<LaunchStatus::ExitedWithCode>() != nullptr; };
    const auto ready = [&] { return frames_until([&] { return quiet() && !app->auth_state.has_task(); }); };
    const auto java_download_ended = [&] {
        // Waits for the synchronisation as well, since "Download and launch" can have both a Java
        // download and a synchronisation under way.
        return frames_until([&] { return !app->java_state.has_download_task() && !app->instance_sync_state.is_syncing(); });
    };
    const std::string java_window = "###java_download";
    const std::vector<Row> rows{
        {"no instance selected", [] { return true; }, {message(LangMessage::UnknownJavaVersion), message(LangMessage::DownloadAndLaunch)}},
        {"Java being looked for",
         [&] {
             select("Survival");
             // The metadata has to be there first, as it names the Java version wanted; the check
             // then stays pending on the script, which waits for hold-java to go.
             return frames_until([&] { return app->java_state.has_check_task() && !app->metadata_state.is_fetching(); });
         },
         {message(LangMessage::CheckingJava)}},
        {"Java found, the files not synchronised",
         [&] {
             fs::remove(hold_java);
             return ready();
         },
         {message(LangMessage::java_installed("17")), message(LangMessage::DownloadAndLaunch)}},
        {"synchronising before the launch",
         [&] {
             // Holding the agent's jar keeps the synchronisation unfinished, so the launch that
             // should follow it stays pending and the button offers to cancel it.
             service.hold_next_request("/agent/authlib-injector.jar");
             click("Download and launch");
             return app->launch_state.launch_after_download();
         },
         {message(LangMessage::CancelLaunch)}},
        {"the game ended with an error",
         [&] {
             // No click is needed: the synchronisation ends, the pending launch starts the game,
             // and since hold-game does not exist the script exits with 3, the code the label has
             // to show.
             service.release_held_requests();
             return frames_until(exited);
         },
         {message(LangMessage::process_error_code("3")), message(LangMessage::OpenLogs), message(LangMessage::Launch)}},
        {"the game running",
         [&] {
             // Created before the click, because the script looks for the file once, as it starts.
             test_support::write_all(hold_game, "");
             click("Launch");
             return frames_until([&] { return items->has("Kill Minecraft"); });
         },
         {message(LangMessage::Running), message(LangMessage::KillMinecraft)}},
        {"a Java that does not start",
         [&] {
             click("Kill Minecraft");
             // The killed game has to be seen as ended before the next launch; otherwise "Launch"
             // would not be there to click.
             if (!frames_until(exited)) return false;
             // The Java disappears after the launcher has found it, so the launch is tried and
             // fails at starting the process. The status is read right after the click, with no
             // further frames.
             fs::remove(java);
             click("Launch");
             return app->launch_state.status().get_if<LaunchStatus::LaunchFailed>() != nullptr;
         },
         {message(LangMessage::LaunchError)}},
        {"an account whose service is out of reach",
         [&] {
             install_java();
             // With hold-game gone the game exits at once. The status before this row is a failed
             // launch, so waiting for an exit code cannot be satisfied by an old result.
             fs::remove(hold_game);
             select("Remote");
             if (!ready()) return false;
             click("Download and launch");
             return frames_until(exited);
         },
         {Shown{[](Lang lang) { return launch_button_text(false, lang); }}}},
        {"Java to download",
         [&] {
             select("Modern");
             return ready();
         },
         {message(LangMessage::need_java("21"))}},
        {"Java downloading",
         [&] {
             // The archive is held and the package list points to it, so the download starts but
             // does not finish and its window stays open. Both have to be set up before the click.
             package_server.held_body("/zulu/held.tar.gz", "");
             packages.answer("tar.gz", R"([{"java_version":[21,0,1],"download_url":")" + package_server.url("/zulu/held.tar.gz") + R"("}])");
             click("Download and launch");
             return frames_until([&] { return package_server.count("/zulu/held.tar.gz") > 0; });
         },
         {message(LangMessage::DownloadingJava), message(LangMessage::DownloadingJava, java_window),
          message(LangMessage::CancelDownload, java_window)}},
        {"the Java service out of reach",
         [&] {
             click("Cancel download", test_support::drawn_window(java_window.c_str())->Name);
             if (!java_download_ended()) return false;
             // Cancelling the download may leave the launch pending, and then the button reads
             // "Cancel launch". It is clicked in that case so that "Download and launch" is there
             // again.
             if (app->launch_state.launch_after_download()) click("Cancel launch");
             // The package service now answers with 523, which the launcher is expected to report
             // as no connection, not as a download error.
             packages.answer("tar.gz", "[]", 523);
             click("Download and launch");
             return java_download_ended() && app->java_state.status() == JavaStatus::NoConnection;
         },
         {message(LangMessage::NoConnectionToJavaServer)}},
        {"the Java service answering nonsense",
         [&] {
             if (app->launch_state.launch_after_download()) click("Cancel launch");
             // Valid JSON but an object where a list of packages is expected, so the answer
             // arrives and still cannot be used: DownloadError, not NoConnection.
             packages.answer("tar.gz", R"({"message":"busy"})");
             click("Download and launch");
             return java_download_ended() && app->java_state.status() == JavaStatus::DownloadError;
         },
         {message(LangMessage::UnknownErrorDownloadingJava)}},
    };
    expect_each_fits(rows);
}

// The floating windows of the instance row and the bottom bar: the launcher's settings, the delete
// window, the instance settings with each kind of Java path, and the new-instance window with its
// catalogues out of reach, on their way and fetched, and creating a Forge instance.
TEST_F(TextsFitWindowTest, TheInstanceRowsAndBottomBarsWindowsFitInBothLanguages) {
    test_support::FakeNewInstanceServices catalogues;
    const std::string installer = catalogues.loaders.installer_path(shared::loader_generator::Loader::Forge, "1.20.1-47.1.0");
    // Both holds are set before anything can ask for these files. The version list is let through
    // by a later row; the installer stays held to the end, which keeps the creation in progress
    // while its texts are checked.
    catalogues.server.held_body(std::string(test_support::FakeOfficialService::kListPath), catalogues.official.list_text());
    catalogues.server.held_body(installer, "");
    catalogues.publish_catalogues();
    service.publish_manifest({service.publish_instance({instance_document(service, "survival-1.0")}, "Survival")});
    dirs.config.selected_instance_name = "Survival";
    // A working Java of version 11, while the instance asks for 17: it starts and reports its
    // version, and is refused for that version.
    test_support::write_fake_java(tools / "other/bin/java", test_support::reporting("11.0.2"));
    // The launcher's own download of Java 17, as deep as it lies.
    const fs::path deep_java = dirs.launcher_dir() / "java/17/zulu17.46.19-ca-jre17.0.9-linux_x64/bin/java";
    // The long path is the point: it has to fit the settings window although it cannot be broken
    // at spaces.
    test_support::write_fake_java(deep_java, test_support::reporting("17.0.9"));
    open_main_window(sync_setup());
    ASSERT_TRUE(frames_until_quiet());

    const std::string settings = "###settings";
    const std::string deletion = "###delete_instance";
    const std::string instance_settings = "###instance_settings";
    const std::string creation = "###new_instance";
    const std::vector<Row> rows{
        {"the launcher's settings",
         [&] {
             click("\xE2\x9A\x99##settings");  // ⚙
             return shown(settings.c_str());
         },
         {message(LangMessage::HideLauncherAfterLaunch, settings)}},
        {"deleting an instance",
         [&] {
             // Each row closes the window of the row before, so the next button is not covered and
             // the windows are checked one at a time.
             close(test_support::drawn_window(settings.c_str())->Name);
             click("-##delete_instance");
             return shown(deletion.c_str());
         },
         {message(LangMessage::SelectInstanceToDelete, deletion), message(LangMessage::NotSelected, deletion),
          message(LangMessage::ConfirmDelete, deletion), message(LangMessage::Delete, deletion)}},
        {"an instance's settings, no Java found",
         [&] {
             close(test_support::drawn_window(deletion.c_str())->Name);
             click("\xE2\x9A\x99##instance_settings");  // ⚙
             return shown(instance_settings.c_str());
         },
         {message(LangMessage::NoJavaPath, instance_settings), message(LangMessage::SelectJavaPath, instance_settings),
          message(LangMessage::AllocatedMemory, instance_settings)}},
        // The refusal is kept as the text of the language it was chosen in, until the window opens again.
        {"a chosen file that is no Java for it",
         [&] {
             // Stands in for the system's file dialog: it gives back this path with exit code 0,
             // as if the player had chosen the file.
             fake_zenity((tools / "other/bin/java").string(), 0);
             click(LangMessage(LangMessage::SelectJavaPath).to_string(Lang::English));
             // Having a value is enough here, as no path text was set before. The next two rows
             // find one already set, so they compare its content.
             return app->settings_state.java_path_text.has_value();
         },
         {message(LangMessage::SelectedJavaPath, instance_settings),
          fixed(LangMessage(LangMessage::InvalidJavaInstallation).to_string(Lang::English), instance_settings)}},
        {"the same, chosen in Russian",
         [&] {
             // Overrides the English that expect_each_fits has just set, because the refusal is
             // stored in the language of the moment the file is chosen.
             app->config.lang = Lang::Russian;
             click(LangMessage(LangMessage::SelectJavaPath).to_string(Lang::Russian));
             return app->settings_state.java_path_text == LangMessage(LangMessage::InvalidJavaInstallation).to_string(Lang::Russian);
         },
         {fixed(LangMessage(LangMessage::InvalidJavaInstallation).to_string(Lang::Russian), instance_settings)}},
        {"a Java deep in the launcher's folders",
         [&] {
             fake_zenity(deep_java.string(), 0);
             click(LangMessage(LangMessage::SelectJavaPath).to_string(Lang::English));
             return app->settings_state.java_path_text == deep_java.string();
         },
         {message(LangMessage::SelectedJavaPath, instance_settings), fixed(deep_java.string(), instance_settings)}},
        {"a new instance, its catalogues out of reach",
         [&] {
             close(test_support::drawn_window(instance_settings.c_str())->Name);
             // The window was opened without any catalogue services of this test, so the
             // catalogues cannot be fetched and the window offers "Retry".
             click("+##new_instance");
             return frames_until([&] { return items->has("Retry", "New instance###new_instance"); });
         },
         {message(LangMessage::MetadataErrorOffline, creation), message(LangMessage::Retry, creation)}},
        {"its catalogues on their way",
         [&] {
             close(test_support::drawn_window(creation.c_str())->Name);
             LauncherServices served = services(sync_setup());
             served.new_instance = {catalogues.version_list_url(), catalogues.loaders.endpoints()};
             // The screen's pointer is cleared before the old launcher is destroyed by the
             // assignment below, and set again to the new one after it. In between, no frame may
             // be drawn.
             screen.launcher = nullptr;
             // The services are given to the launcher when it is built, so other catalogue
             // addresses need a new launcher. It starts again from dirs.config, without the open
             // windows and the state of the old one.
             app = std::make_unique<LauncherApp>(window->context(), dirs.config, false, std::move(served));
             screen.launcher = app.get();
             if (!frames_until_quiet()) return false;
             click("+##new_instance");
             return shown(creation.c_str());
         },
         {message(LangMessage::LoadingMetadata, creation)}},
        {"its form",
         [&] {
             // The window is already open and waiting, so letting the list through is enough to
             // bring its form up.
             catalogues.server.release(std::string(test_support::FakeOfficialService::kListPath));
             return frames_until([&] { return items->has("##instance_name"); });
         },
         {message(LangMessage::NewInstanceName, creation), message(LangMessage::GameVersion, creation)}},
        {"a game version picked",
         [&] {
             click("##game_version");
             click("1.20.1");
             return items->has("##loader");
         },
         {message(LangMessage::Loader, creation)}},
        {"a name that is taken",
         [&] {
             click("##instance_name");
             type("Survival");
             // A taken name is recognised by the create button being gone, so the message is
             // checked in a form that cannot be submitted.
             return !items->has(LangMessage(LangMessage::CreateInstance).to_string(Lang::English), "New instance###new_instance");
         },
         {message(LangMessage::InstanceNameExists, creation)}},
        {"a free name and Forge",
         [&] {
             click("##instance_name");
             type("Modded");
             click("##loader");
             click("Forge");
             // The loader's versions may take some frames to arrive after the choice, so this
             // waits, unlike the game version above.
             return frames_until([&] { return items->has("##loader_version"); });
         },
         {message(LangMessage::LoaderVersion, creation), message(LangMessage::CreateInstance, creation)}},
        {"creating a Forge instance",
         [&] {
             click(LangMessage(LangMessage::CreateInstance).to_string(Lang::English));
             // Waits until the installer has been asked for. That request is held, so the creation
             // cannot finish before both languages are checked.
             return frames_until([&] { return catalogues.server.count(installer) > 0; });
         },
         {message(LangMessage::CreatingInstance, creation), message(LangMessage::Cancel, creation),
          message(LangMessage::LongTimeWarning, creation)}},
    };
    expect_each_fits(rows);
    app->config.lang = Lang::English;
    // Gives the creation up before the test ends, since the installer it waits for is not
    // released.
    click(LangMessage(LangMessage::Cancel).to_string(Lang::English), "New instance###new_instance");
}

// Two local instances with long names, the operator's list failing. The instance choice gives the
// name way (shortened with an ellipsis) so that the list's state shows whole; the delete window
// shows the whole name of the instance picked in it, in its box or, longer than any box, below it.
TEST_F(TextsFitWindowTest, ALongInstanceNameLeavesRoomForItsStatusAndShowsWholeInTheDeleteWindow) {
    const std::string northern = "Северные земли: магия, техника и приключения 1.20.1";
    const std::string longest = "The Long Road " + std::string(150, 'x') + " and Back Again, a Modded Adventure for Friends";
    std::vector<version::LocalInstance> local;
    for (const std::string& name : {northern, longest}) {
        // The parity of the byte length picks the id: the first name has 88 bytes in UTF-8 and
        // gets "north-1.0", the second has 211 and gets "road-1.0". A change of either name can
        // make both share one id and so one document path.
        local.push_back({service.publish_instance({instance_document(service, name.size() % 2 == 0 ? "north-1.0" : "road-1.0")}, name),
                         version::InstanceStatus::Outdated});
    }
    fs::create_directories(dirs.launcher_dir());
    test_support::write_all(dirs.launcher_dir() / "local_instances.json", shared::json::write(local));
    // The launcher can learn of the two instances from local_instances.json alone, and the failed
    // request is what gives them the long status tested here.
    service.fail(std::string(FakeLauncherService::kManifestPath), 500);
    dirs.config.selected_instance_name = northern;
    open_main_window(sync_setup());
    ASSERT_TRUE(frames_until([&] { return app->manifest_state.status().kind == ManifestStatus::Error; }));

    for (const Lang lang : {Lang::English, Lang::Russian}) {
        SCOPED_TRACE(lang == Lang::English ? "English" : "Russian");
        app->config.lang = lang;
        settled();
        // The part that must not be shortened, with the space and brackets that separate it from
        // the name.
        const std::string status = " (" + LangMessage(LangMessage::ErrorFetchingRemote).to_string(lang) + ")";
        const auto box = items->find("##instance");
        ASSERT_TRUE(box);
        std::string shown;
        for (const test_support::DrawnText& text : items->last_frame_placed_texts()) {
            // Picks the box's text by its place, not its wording, because the shortened name is
            // not known beforehand; its start alone has to lie in the box, so a text that runs out
            // on the right is still found and then fails below.
            if (text.window == "##central" && box->rect.Contains(text.rect.Min)) shown = text.text;
        }
        // The bytes are the ellipsis in UTF-8. The text has to be the beginning of the name, the
        // ellipsis and then the whole status: this fails both when the status is cut and when the
        // name was not shortened at all.
        EXPECT_TRUE(shown.starts_with("Северные") && shown.ends_with("\xE2\x80\xA6" + status)) << shown;
        EXPECT_TRUE(test_support::drawn_inside(*items, shown, box->rect, "##central"));
    }

    app->config.lang = Lang::English;
    click("-##delete_instance");
    for (const std::string& name : {northern, longest}) {
        SCOPED_TRACE(name);
        // Needed on the second pass, as expect_fit leaves Russian and the next click names the
        // window by its English title.
        app->config.lang = Lang::English;
        click("##delete_instance", "Delete instance###delete_instance");
        const auto entry = items->find(name);  // the longest reaches past the screen: picked near its start
        ASSERT_TRUE(entry);
        press_at(ImVec2(entry->rect.Min.x + 20, entry->centre().y));
        // Confirms that the press reached the entry, so the whole name found afterwards is that of
        // the instance picked.
        ASSERT_EQ(app->delete_window.instance_name, name);
        expect_fit("the instance to delete picked", {fixed(name, "###delete_instance")});
    }
    app->config.lang = Lang::English;
    close(test_support::drawn_window("###delete_instance")->Name);
}

// In Russian the longest label of the synchronisation section takes two lines, so the card keeps a
// line more of room than in English: its tallest state still fits with no scroll bar.
TEST_F(TextsFitWindowTest, TheCardKeepsRoomForALabelThatTakesTwoLines) {
    open_playable();
    ASSERT_TRUE(frames_until_quiet());
    std::map<Lang, float> heights;
    for (const Lang lang : {Lang::English, Lang::Russian}) {
        app->config.lang = lang;
        settled();
        // The card's height is compared in one and the same state, so the difference comes from
        // the language alone and not from what the section shows.
        heights[lang] = ImGui::FindWindowByName("##central")->Size.y;
    }
    // One line of text is the expected difference; the tolerance of one pixel allows for rounding
    // of positions and sizes.
    EXPECT_NEAR(heights[Lang::Russian], heights[Lang::English] + ImGui::GetTextLineHeight(), 1);
}

}  // namespace
}  // namespace launcher::app

namespace launcher::gui {
namespace {

using config::Lang;
using lang::LangMessage;
using update_app::DownloadStatus;
using update_app::UpdateStatus;
using update_app::UpdateView;

// The updater screen as the window shows it: a panel over the whole 300 x 150 updater window.
struct UpdaterScreen : App {
    // The test changes the view and the language between frames, and the next frame draws them;
    // the screen keeps no other state of its own.
    UpdateView view;
    tasks::GuiProgressBar bar{tasks::GuiContext()};
    Lang lang = Lang::English;

    void update(const tasks::GuiContext&) override {
        ImGui::SetNextWindowPos(ImVec2(0, 0));
        ImGui::SetNextWindowSize(ImVec2(300, 150));
        // The window may still get a scroll bar, as no flag forbids it. The test relies on this:
        // contents taller than the window show themselves by one.
        ImGui::Begin("##updater", nullptr, ImGuiWindowFlags_NoTitleBar | ImGuiWindowFlags_NoResize | ImGuiWindowFlags_NoMove);
        (void)render_update_view(view, bar, lang);
        ImGui::End();
    }
};

using UpdaterTextsWindowTest = test_support::WindowTest;

// Every view of the updater screen, in both languages: its messages break into lines inside the
// window, with room for the proceed button below them.
TEST_F(UpdaterTextsWindowTest, TheUpdatersMessagesFitItsWindowInBothLanguages) {
    UpdaterScreen screen;
    constexpr std::uint64_t kMebibyte = 1024 * 1024;
    // The bar counts in bytes and shows megabytes: 120 of 250 units is 125829120 of 262144000
    // bytes, or 48 percent. The three-digit numbers make the progress text about as wide as a real
    // download would.
    screen.bar.set_unit({"MB", kMebibyte});
    screen.bar.set_length(250 * kMebibyte);
    screen.bar.inc(120 * kMebibyte);
    screen.bar.set_message(LangMessage::DownloadingUpdate);
    // No step to reach the state is needed here, unlike in the launcher's tests: a view is plain
    // data that is handed to the screen.
    struct Row {
        UpdateView view;
        std::vector<LangMessage> shown;
    };
    // The views come from update_view wherever a pair of statuses leads to them, so the texts and
    // the button are those the updater would choose. Launching is built directly. The rows with an
    // error expect the proceed button as well.
    const std::vector<Row> rows{
        {update_app::update_view(UpdateStatus::Checking, DownloadStatus::Downloading), {LangMessage::CheckingForUpdates}},
        {update_app::update_view(UpdateStatus::NeedDownloading, DownloadStatus::Downloading), {LangMessage::DownloadingUpdate}},
        {UpdateView{.label = LangMessage::Launching}, {LangMessage::Launching}},
        {update_app::update_view(UpdateStatus::ErrorChecking, DownloadStatus::Downloading),
         {LangMessage::ErrorCheckingForUpdates, LangMessage::ProceedToLauncher}},
        {update_app::update_view(UpdateStatus::NoConnection, DownloadStatus::Downloading),
         {LangMessage::NoConnectionToUpdateServer, LangMessage::ProceedToLauncher}},
        {update_app::update_view(UpdateStatus::NeedDownloading, DownloadStatus::Failed),
         {LangMessage::ErrorDownloadingUpdate, LangMessage::ProceedToLauncher}},
        {update_app::update_view(UpdateStatus::NeedDownloading, DownloadStatus::ReadOnly),
         {LangMessage::ErrorReadOnly, LangMessage::ProceedToLauncher}},
    };
    for (const Row& row : rows) {
        for (const Lang lang : {Lang::English, Lang::Russian}) {
            // Uses the first message as the name of the state, so a row must list at least one.
            SCOPED_TRACE(row.shown.front().to_string(lang));
            screen.view = row.view;
            screen.lang = lang;
            for (int frame = 0; frame < 2; ++frame) window->draw_frame(screen);  // the second one shows it settled
            const ImGuiWindow* updater = test_support::drawn_window("##updater");
            ASSERT_NE(updater, nullptr);
            for (const LangMessage& message : row.shown) {
                EXPECT_TRUE(test_support::drawn_inside(*items, message.to_string(lang), test_support::content_rect(*updater), "##updater"));
            }
            // The messages could lie inside the visible part while something below them does not
            // fit; a vertical scroll bar would give that away.
            EXPECT_FALSE(updater->ScrollbarY);
        }
    }
}

}  // namespace
}  // namespace launcher::gui
