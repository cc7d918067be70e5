// The new-instance window: its rows, defaults, labels and gate for each state of the form, the
// creation it starts, and the toolkit's drawing of it (headless frames with injected clicks, and
// one frame in a real window read back).
#include <map>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <imgui.h>
#include <imgui_internal.h>  // ImGuiWindow
#include <stb_image_write.h>

#include "app/new_instance_state.hpp"
#include "gui/new_instance_window.hpp"
#include "logs/logs.hpp"
#include "support/headless_imgui.hpp"
#include "support/installer_processes.hpp"
#include "support/log_lines.hpp"
#include "support/new_instance_harness.hpp"
#include "support/window_fixture.hpp"

namespace launcher::app {
namespace {

using test_support::eventually;
using test_support::FakeLoaderServices;
using test_support::FormInput;
using test_support::NewInstanceHarness;

const std::string kGameVersions = "{1.21.1 | 1.21 | 1.20.4 | 1.20.1 | 1.14 Pre-Release 1 | 1.7.10}";

// Square brackets hold the text of an editable field, as opposed to the angle brackets of a combo
// box.
std::string name_row(const std::string& name) { return "New instance name: [" + name + "]"; }
std::string game_row(const std::string& version) { return "Game version: <" + version + "> " + kGameVersions; }

// A harness whose catalogues are loaded and whose game version is chosen, its Fabric list taken.
struct ChosenForm : NewInstanceHarness {
    // The order matters: the game versions can be chosen only after the shared catalogues have
    // settled, and the last call waits for the Fabric list, so a test starts from a complete form.
    explicit ChosenForm(const std::string& game_version) {
        start_with_catalogues();
        settle();
        choose_game_version(game_version);
    }
};

TEST(NewInstanceForm, RowsDefaultsAndLabelsFollowTheChoices) {
    struct Case {
        std::string game_version;
        FormInput input;  // one frame's input once the Fabric list is taken
        // Below the name and game version rows, in that same frame: a combo box shows what it
        // showed before the pick, the rows after it show the pick's effect.
        std::vector<std::string> rows;
    };
    // A case without a name shows no create button, whatever else is chosen. Where a loader is
    // picked, the loader row still shows Vanilla while the version row below already has the new
    // default.
    const std::vector<Case> cases{
        {"1.20.1", {}, {"Loader: <Vanilla> {Vanilla | Fabric | Forge}"}},
        {"1.20.1", {.name = "World"}, {"Loader: <Vanilla> {Vanilla | Fabric | Forge}", "(Create instance)"}},
        {"1.7.10", {.name = "World"}, {"Loader: <Vanilla> {Vanilla}", "(Create instance)"}},
        // Forge: recommended and latest; latest only; both the same; recommended only and not
        // listed (passed over: the first entry); neither (the first entry, the last one listed).
        {"1.20.1", {.name = "World", .picks = {{"loader", "Forge"}}},
         {"Loader: <Vanilla> {Vanilla | Fabric | Forge}", "Loader version: <47.1.0> {47.3.0 | 47.2.0 (latest) | 47.1.0 (recommended)}",
          "(Create instance)"}},
        {"1.20.4", {.picks = {{"loader", "Forge"}}},
         {"Loader: <Vanilla> {Vanilla | Fabric | Forge | NeoForge}", "Loader version: <49.0.1> {49.0.2 | 49.0.1 (latest)}"}},
        {"1.21", {.picks = {{"loader", "Forge"}}}, {"Loader: <Vanilla> {Vanilla | Forge}", "Loader version: <51.0.1> {51.0.2 | 51.0.1 (latest)}"}},
        {"1.14 Pre-Release 1", {.picks = {{"loader", "Forge"}}},
         {"Loader: <Vanilla> {Vanilla | Forge}", "Loader version: <28.0.1> {28.0.1 | 28.0.0}"}},
        {"1.21.1", {.picks = {{"loader", "Forge"}}},
         {"Loader: <Vanilla> {Vanilla | Fabric | Forge | NeoForge}", "Loader version: <52.0.2> {52.0.2 | 52.0.1}"}},
        {"1.21.1", {.picks = {{"loader", "NeoForge"}}},
         {"Loader: <Vanilla> {Vanilla | Fabric | Forge | NeoForge}", "Loader version: <21.1.77> {21.1.77 | 21.1.76}"}},
        {"1.21.1", {.picks = {{"loader", "Fabric"}}},
         {"Loader: <Vanilla> {Vanilla | Fabric | Forge | NeoForge}", "Loader version: <0.16.0> {0.16.0 | 0.15.11}"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.game_version + " " + (c.input.picks.empty() ? "" : c.input.picks.begin()->second));
        ChosenForm form(c.game_version);
        // The first two rows follow from the case's name and game version, so the table lists just
        // the rows below them.
        std::vector<std::string> rows{name_row(c.input.name.value_or("")), game_row(c.game_version)};
        rows.insert(rows.end(), c.rows.begin(), c.rows.end());
        EXPECT_EQ(form.frame(c.input), rows);
    }
}

TEST(NewInstanceForm, TheFirstOpeningShowsTheNameAndAnEmptyGameVersion) {
    NewInstanceHarness h;
    h.start_with_catalogues();
    // With no game version chosen there is no loader row, and a name alone, as in the next frame,
    // doesn't bring up the create button either.
    EXPECT_EQ(h.settle(), (std::vector<std::string>{name_row(""), game_row("")}));
    EXPECT_EQ(h.frame({.name = "World"}), (std::vector<std::string>{name_row("World"), game_row("")}));
    EXPECT_EQ(h.frame({}, {}, config::Lang::Russian).front(), "Название новой версии: [World]");
}

TEST(NewInstanceForm, TheGateWantsOneNameThatIsNotTakenAndAKnownLoader) {
    ChosenForm form("1.20.1");
    const std::vector<std::string> taken{"World", "Server"};
    // Maps a name to what must stand below the loader row. An empty string means that nothing is
    // there, neither a button nor a message. Names are compared exactly, so another case or a
    // blank at either end makes a free name.
    const std::map<std::string, std::string> cases{
        {"", ""},
        {"a/b", ""},
        {"..", ""},
        {"World", "Instance name already exists"},
        {"Server", "Instance name already exists"},
        {"world", "(Create instance)"},
        {"World ", "(Create instance)"},  // a trailing blank makes another name
        {" World", "(Create instance)"},
    };
    for (const auto& [name, shown] : cases) {
        const std::vector<std::string> lines = form.frame({.name = name}, taken);
        const std::string last = lines.back();
        // When the gate shows nothing, the loader row is the last line, so it is turned into the
        // empty string that the table uses for that.
        EXPECT_EQ(last.starts_with("Loader:") ? "" : last, shown) << '"' << name << '"';
    }
    // The combo box doesn't offer this loader, so it is set on the state directly. The name is
    // free and valid; the unknown loader alone keeps the button away.
    form.state->pick_loader("Quilt");
    EXPECT_EQ(form.frame({.name = "New"}, taken).back(), "Loader: <Quilt> {Vanilla | Fabric | Forge}");
}

TEST(NewInstanceForm, AnotherGameVersionResetsTheLoaderAndSwitchingLoadersAppliesTheNewDefaultAtOnce) {
    ChosenForm form("1.21.1");
    // Choosing Forge first leaves a Forge version in the form. The switch to NeoForge must replace
    // it in the same frame, or the row would show a version that its own list doesn't have.
    form.frame({.picks = {{"loader", "Forge"}}});
    EXPECT_EQ(form.frame({.picks = {{"loader", "NeoForge"}}}).back(), "Loader version: <21.1.77> {21.1.77 | 21.1.76}");
    form.frame({.picks = {{"loader_version", "21.1.76"}}});
    EXPECT_EQ(form.state->loader_version(), "21.1.76");

    // The pick takes effect within this frame: the new list is already loading, and the loader and
    // its version are reset before any result arrives.
    EXPECT_EQ(form.frame({.picks = {{"game_version", "1.20.1"}}}).back(), "Loading metadata...");
    EXPECT_EQ(form.state->loader(), "Vanilla");
    EXPECT_EQ(form.state->loader_version(), "");
    EXPECT_EQ(form.settle().back(), "Loader: <Vanilla> {Vanilla | Fabric | Forge}");
}

TEST(NewInstanceForm, APickedForgeVersionIsTheVersionNotItsLabel) {
    ChosenForm form("1.20.1");
    form.frame({.picks = {{"loader", "Forge"}}});
    // The pick goes by the entry's text with its suffix, while the state keeps the bare number.
    // The box then shows 47.2.0 without the suffix, and the entry in the list keeps it.
    form.frame({.picks = {{"loader_version", "47.2.0 (latest)"}}});
    EXPECT_EQ(form.state->loader_version(), "47.2.0");
    EXPECT_EQ(form.frame().back(), "Loader version: <47.2.0> {47.3.0 | 47.2.0 (latest) | 47.1.0 (recommended)}");
}

TEST(NewInstanceCreation, ASuccessClosesTheWindowKeepsTheTextsAndThenTheNameIsTaken) {
    ChosenForm form("1.20.1");
    form.state->set_window_open(true);
    const std::vector<std::string> form_rows{name_row("World"), game_row("1.20.1"), "Loader: <Vanilla> {Vanilla | Fabric | Forge}"};
    // Adds the lines that vary to the form's three fixed rows, so each check names what stands
    // below the loader.
    auto with = [&](std::vector<std::string> more) {
        std::vector<std::string> rows = form_rows;
        rows.insert(rows.end(), more.begin(), more.end());
        return rows;
    };
    // The button is still drawn in the frame that handles its click; the creating row and Cancel
    // replace it from the next frame on.
    EXPECT_EQ(form.frame({.name = "World", .clicks = {"Create instance"}}), with({"(Create instance)"}));
    ASSERT_TRUE(form.state->is_creating());
    EXPECT_EQ(form.frame(), with({"Creating instance...", "(Cancel)"}));  // no warning for Vanilla

    std::optional<shared::version::VersionInfo> created;
    // The call takes the finished result out of the state, so the value is stored within the
    // condition; asking again after success gives nothing.
    ASSERT_TRUE(eventually([&] { return (created = form.state->take_created_instance()).has_value(); }));
    EXPECT_EQ(created->name, "World");
    // The id and the address are those of the game version, while the extra metadata is filed
    // under the instance's name. This is how several instances can share one version document.
    EXPECT_EQ(created->id, "1.20.1");
    EXPECT_EQ(created->url, "empty-url/versions/1.20.1/1.20.1.json");
    EXPECT_EQ(created->extra_metadata_url, "empty-url/versions_extra/World.json");
    EXPECT_TRUE(std::filesystem::exists(form.dirs.launcher_dir() / "versions_extra/World.json"));
    EXPECT_FALSE(form.state->window_open());
    EXPECT_FALSE(form.state->is_creating());
    EXPECT_EQ(form.state->generate_status(), InstanceGenerateStatus::None);
    EXPECT_EQ(form.state->take_created_instance(), std::nullopt);  // taken once

    // The reopened form still holds "World". Now that the name is passed in as taken, the same
    // text that allowed the creation blocks it.
    form.state->set_window_open(true);
    EXPECT_EQ(form.frame({}, {"World"}), with({"Instance name already exists"}));
}

TEST(NewInstanceCreation, AFailureShowsBesideCreateAndComesBackAfterACancel) {
    ChosenForm form("1.20.1");
    form.frame({.name = "World", .picks = {{"loader", "Fabric"}}});
    form.frame({.picks = {{"loader_version", "0.15.10"}}});  // the service has no profile for it
    shared::logs::LogCapture log;
    form.frame({.clicks = {"Create instance"}});
    // The result has to be asked for: the state leaves the creating phase when
    // take_created_instance() picks up the finished task. The return value is ignored because a
    // failure carries no instance.
    ASSERT_TRUE(eventually([&] {
        form.state->take_created_instance();
        return !form.state->is_creating();
    }));
    EXPECT_EQ(form.state->generate_status(), InstanceGenerateStatus::Error);
    const auto errors = test_support::log_lines(log, "launcher::app::new_instance_state", shared::logs::Level::Error);
    ASSERT_EQ(errors.size(), 1U);
    EXPECT_TRUE(errors[0].starts_with("Error creating instance:\n")) << errors[0];
    EXPECT_NE(errors[0].find("404"), std::string::npos) << errors[0];
    const std::vector<std::string> failed{"(Create instance)", "Error generating instance"};
    std::vector<std::string> lines = form.frame();
    // Only the last two lines are compared, since the rows of the form above them are covered by
    // other tests.
    EXPECT_EQ(std::vector<std::string>(lines.end() - 2, lines.end()), failed);

    form.frame({.clicks = {"Create instance"}});
    // The second attempt is cancelled before its result is taken. The message of the first failure
    // therefore comes back, and the log keeps its single record.
    form.frame({.clicks = {"Cancel"}});
    EXPECT_FALSE(form.state->is_creating());
    lines = form.frame();
    EXPECT_EQ(std::vector<std::string>(lines.end() - 2, lines.end()), failed);
    EXPECT_EQ(test_support::log_lines(log, "launcher::app::new_instance_state").size(), 1U);
}

TEST(NewInstanceCreation, AnUnreachableServiceIsShownAsNoConnection) {
    ChosenForm form("1.21");
    form.frame({.name = "World"});
    form.services.reset();  // the official service goes away before the game's document is fetched
    form.frame({.clicks = {"Create instance"}});
    ASSERT_TRUE(eventually([&] {
        form.state->take_created_instance();
        return !form.state->is_creating();
    }));
    // Losing the connection has a status and a message of its own, apart from the Error that a
    // refusing service leads to.
    EXPECT_EQ(form.state->generate_status(), InstanceGenerateStatus::Offline);
    EXPECT_EQ(form.frame().back(), "Error generating instance: no connection");
}

TEST(NewInstanceCreation, TheFormStaysEditableWhileACreationRunsAndItsResultIsTaken) {
    NewInstanceHarness h;
    // This is the profile of Fabric's default version for the game, the first in its list. Holding
    // it keeps the creation running while the form is edited.
    const std::string profile = FakeLoaderServices::fabric_list_path("1.20.1") + "/0.15.11/profile/json";
    h.services->server.held_body(profile, std::string(test_support::kInheritingDocument));
    h.start_with_catalogues();
    h.settle();
    h.choose_game_version("1.20.1");
    h.frame({.name = "World", .picks = {{"loader", "Fabric"}}});
    h.frame({.clicks = {"Create instance"}});
    // Once the profile has been requested, the creation has passed its start and is waiting on the
    // service.
    ASSERT_TRUE(eventually([&] { return h.services->server.count(profile) == 1; }));
    // Cancel is the last line for Fabric; the note about a couple of minutes appears below it when
    // Forge is chosen.
    EXPECT_EQ(h.frame().back(), "(Cancel)");

    // The warning follows the loader now chosen, not the one being created.
    const std::vector<std::string> forge = h.frame({.picks = {{"loader", "Forge"}}});
    EXPECT_EQ(std::vector<std::string>(forge.end() - 4, forge.end()),
              (std::vector<std::string>{"Loader version: <47.1.0> {47.3.0 | 47.2.0 (latest) | 47.1.0 (recommended)}",
                                        "Creating instance...", "(Cancel)", "This may take a couple of minutes"}));
    // An empty name hides the creation's rows together with the button, but the creation goes on,
    // as the result taken below shows.
    EXPECT_EQ(h.frame({.name = ""}).back(), "Loader version: <47.1.0> {47.3.0 | 47.2.0 (latest) | 47.1.0 (recommended)}");

    h.services->server.release(profile);
    std::optional<shared::version::VersionInfo> created;
    ASSERT_TRUE(eventually([&] { return (created = h.state->take_created_instance()).has_value(); }));
    EXPECT_EQ(created->name, "World");  // the texts as they stood when Create was pressed
    EXPECT_EQ(created->id, "fabric-loader-0.15.11-1.20.1");
}

TEST(NewInstanceCreation, RealJavaCancelDuringAForgeCreationEndsTheInstaller) {
    NewInstanceHarness h;
    // Published before the catalogues are fetched, so that the form offers the extra version and
    // the pick below can find it.
    h.services->loaders.forge_versions(R"({"1.20.1":["1.20.1-47.1.0","1.20.1-47.2.0-sleep"]})");
    h.services->loaders.installer(shared::loader_generator::Loader::Forge, "1.20.1-47.2.0-sleep",
                                  test_support::read_all(FAKE_INSTALLER_JAR));
    h.start_with_catalogues();
    h.settle();
    h.choose_game_version("1.20.1");
    h.frame({.name = "Modded", .picks = {{"loader", "Forge"}}});
    h.frame({.picks = {{"loader_version", "47.2.0-sleep"}}});
    h.frame({.clicks = {"Create instance"}});

    // Filled once the installer's process and its child can both be told. The wait may last 60
    // seconds because a real Java process has to start first.
    std::optional<test_support::InstallerPids> pids;
    ASSERT_TRUE(eventually([&] {
        return (pids = test_support::installer_pids(h.dirs.launcher_dir() / ".forge/1.20.1-47.2.0-sleep")).has_value();
    }, std::chrono::seconds(60)));
    EXPECT_EQ(h.frame().back(), "This may take a couple of minutes");
    h.frame({.clicks = {"Cancel"}});
    // The form leaves the creating phase in the very frame of the click, without waiting for the
    // processes. Their end comes on its own time and is therefore polled for in the next check.
    EXPECT_FALSE(h.state->is_creating());
    EXPECT_TRUE(eventually([&] { return test_support::process_gone(pids->installer) && test_support::process_gone(pids->child); }));
    // A cancel is not a failure, so no error stands beside the button afterwards.
    EXPECT_EQ(h.state->generate_status(), InstanceGenerateStatus::None);
    EXPECT_EQ(h.frame().back(), "(Create instance)");
}

// The toolkit's widgets, remembering where each was drawn: a row by its combo box id or its
// label, a button by its text.
class LocatingWidgets : public NewInstanceWidgets {
public:
    struct Place {
        ImVec2 min, max;
        ImGuiID id = 0;
        ImVec2 centre() const { return ImVec2((min.x + max.x) / 2, (min.y + max.y) / 2); }
    };
    // Every frame overwrites the places of the widgets it draws. A widget that is no longer drawn
    // keeps its last place, so an entry here doesn't prove that the widget is on screen.
    std::map<std::string, Place> places;

    std::optional<std::string> text_edit_row(std::string_view id, std::string_view label, const std::string& text) override {
        auto edited = inner_.text_edit_row(id, label, text);
        // ImGui's item functions speak of the item submitted last, so they have to be read
        // directly after the row is drawn and before anything else is.
        places[std::string(id)] = {ImGui::GetItemRectMin(), ImGui::GetItemRectMax(), ImGui::GetItemID()};
        return edited;
    }
    std::optional<std::size_t> combo_row(std::string_view id, std::string_view label, std::string_view shown,
                                         std::span<const std::string> entries) override {
        // The combo box follows its label on the row; an open one leaves its last entry as the
        // last item, so its place is worked out from the row's start.
        const ImVec2 start = ImGui::GetCursorScreenPos();
        // The label's width and one item spacing lead from the row's start to the box. With a
        // start of 8, a label of 100 and a spacing of 8, the box begins at 116. The start is read
        // before drawing because the cursor moves on.
        const float left = start.x + ImGui::CalcTextSize(std::string(label).c_str()).x + ImGui::GetStyle().ItemSpacing.x;
        // ImGui derives an id from the text and the current id stack, so this has to run in the
        // same window as the combo box and with the name that the row gives it.
        const ImGuiID combo_id = ImGui::GetID(("##" + std::string(id)).c_str());
        auto picked = inner_.combo_row(id, label, shown, entries);
        // The first 40 pixels stand for the whole box. Its real width isn't needed, as the centre
        // of this strip, 20 pixels in, is enough to click.
        places[std::string(id)] = {ImVec2(left, start.y), ImVec2(left + 40, start.y + ImGui::GetFrameHeight()), combo_id};
        return picked;
    }
    void label(std::string_view text) override { inner_.label(text); }
    bool button(std::string_view text) override {
        const bool clicked = inner_.button(text);
        // Buttons are filed by their text, rows by their id, so the two kinds share one map
        // without a prefix.
        places[std::string(text)] = {ImGui::GetItemRectMin(), ImGui::GetItemRectMax(), ImGui::GetItemID()};
        return clicked;
    }
    void same_line() override { inner_.same_line(); }

private:
    gui::ToolkitWidgets inner_;
};

// Headless frames of the window with the toolkit's widgets.
struct ToolkitForm {
    // Declared first, so it is set up before the other members and taken down after them.
    test_support::HeadlessImGui imgui;
    NewInstanceHarness h;
    LocatingWidgets widgets;

    void draw() {
        imgui.frame([&] {
            // Results are taken before the window is drawn, so a catalogue that has arrived shows
            // in the same frame.
            h.state->poll_metadata_tasks();
            gui::render_new_instance_window(*h.state, widgets, config::Lang::English, {}, h.dirs.config);
        });
    }
    void click(ImVec2 point) {
        test_support::click([&] { draw(); }, point);
    }
    // Opens the combo box and clicks its entry `index`.
    void pick(const std::string& combo, std::size_t index) {
        // The place comes from an earlier frame, so the combo box must have been drawn at least
        // once; at() throws if it hasn't.
        click(widgets.places.at(combo).centre());
        draw();  // the popup takes its place once it knows its size
        draw();
        // ImGui names the popup of a combo box after its depth among the open popups, so the first
        // level has this name whichever box was opened.
        ImGuiWindow* popup = test_support::drawn_window("##Combo_00");
        // A failed assertion leaves this function but not the calling test, whose own checks on
        // the state then fail as well.
        ASSERT_NE(popup, nullptr);
        const ImGuiStyle& style = ImGui::GetStyle();
        // Entries are one line of text apart plus the vertical spacing. With a font of 13 and a
        // spacing of 4 that is 17, so entry 3 is clicked 3 * 17 + 6.5 = 57.5 below the first
        // entry's top. An entry that needs scrolling can't be reached this way.
        const float entry_height = ImGui::GetFontSize() + style.ItemSpacing.y;
        click(ImVec2(popup->DC.CursorStartPos.x + 5,
                     popup->DC.CursorStartPos.y + entry_height * static_cast<float>(index) + ImGui::GetFontSize() / 2));
    }
};

TEST(NewInstanceToolkitWindow, ClicksAndTypingDriveTheFormAndTheCloseControlOnlyCloses) {
    ToolkitForm t;
    t.h.start_with_catalogues();
    t.h.state->set_window_open(true);
    // The fetch needs drawn frames to be taken, so the condition itself draws; the extra frame
    // after the loop lets the layout settle before places are clicked.
    ASSERT_TRUE(eventually([&] {
        t.draw();
        return t.h.state->all_versions_metadata().kind == CatalogueStatus::Loaded;
    }));
    t.draw();

    t.pick("game_version", 3);  // 1.20.1
    EXPECT_EQ(t.h.state->game_version(), "1.20.1");
    ASSERT_TRUE(eventually([&] {
        t.draw();
        return t.h.state->per_version_metadata().kind == CatalogueStatus::Loaded;
    }));
    t.draw();
    // Index 1 follows Vanilla in the list and is Fabric. Picking it fills in the first Fabric
    // version, and index 1 of the version list is then the older one.
    t.pick("loader", 1);
    EXPECT_EQ(t.h.state->loader(), "Fabric");
    EXPECT_EQ(t.h.state->loader_version(), "0.15.11");
    t.pick("loader_version", 1);
    EXPECT_EQ(t.h.state->loader_version(), "0.15.10");

    // The click gives the field the keyboard focus. The queued characters go to the focused field
    // in the next frame, so the draw after them is needed.
    t.click(t.widgets.places.at("instance_name").centre());
    ImGui::GetIO().AddInputCharactersUTF8("Мир 1");
    t.draw();
    EXPECT_EQ(t.h.state->instance_name(), "Мир 1");

    // Every widget has an id of its own.
    std::vector<ImGuiID> ids;
    for (const auto& [key, place] : t.widgets.places) ids.push_back(place.id);
    // Sorting brings equal ids side by side, where adjacent_find sees them. ImGui tells widgets
    // apart by id, so two sharing one would react to each other's clicks.
    std::sort(ids.begin(), ids.end());
    EXPECT_EQ(std::adjacent_find(ids.begin(), ids.end()), ids.end());
    // Counted before the creation starts, because Cancel would add a sixth place once it has been
    // drawn.
    EXPECT_EQ(ids.size(), 5U);  // the name, three combo boxes, Create

    t.click(t.widgets.places.at("Create instance").centre());
    EXPECT_TRUE(t.h.state->is_creating());
    // Cancel has no place until a frame has drawn it, so this has to come before the click on it.
    t.draw();
    t.click(t.widgets.places.at("Cancel").centre());
    EXPECT_FALSE(t.h.state->is_creating());

    // The title bar's close control: the window closes, the texts stay.
    ImGuiWindow* window = test_support::drawn_window("New instance###new_instance");
    ASSERT_NE(window, nullptr);
    // The close control sits in the title bar's right corner, inset by the frame padding and as
    // large as the font. With a font of 13 and a padding of 4 by 3, its centre is 10.5 left of the
    // window's right edge and 9.5 below its top.
    const ImGuiStyle& style = ImGui::GetStyle();
    const float size = ImGui::GetFontSize();
    t.click(ImVec2(window->Pos.x + window->Size.x - style.FramePadding.x - size / 2, window->Pos.y + style.FramePadding.y + size / 2));
    EXPECT_FALSE(t.h.state->window_open());
    EXPECT_EQ(t.h.state->instance_name(), "Мир 1");
    EXPECT_EQ(t.h.state->loader_version(), "0.15.10");
}

// The loaded form in the real window, read back from the frame.
struct FormApp : gui::App {
    // Both pointers are borrowed from the test and dereferenced in every update, so they must be
    // set before the first frame and outlive the last one.
    NewInstanceState* state = nullptr;
    const config::Config* config = nullptr;
    LocatingWidgets widgets;
    void update(const tasks::GuiContext&) override {
        state->poll_metadata_tasks();
        gui::render_new_instance_window(*state, widgets, config::Lang::English, {}, *config);
    }
};

struct NewInstanceWindowTest : test_support::WindowTest {};

TEST_F(NewInstanceWindowTest, ShowsTheLoadedFormInTheRealWindow) {
    NewInstanceHarness h;
    h.start_with_catalogues();
    h.settle();
    h.choose_game_version("1.20.1");
    // The name and the open window are set on the state directly; typing and clicking are covered
    // by the headless test.
    h.state->set_instance_name("World");
    h.state->set_window_open(true);
    FormApp app;
    app.state = &*h.state;
    app.config = &h.dirs.config;
    // The layout has to stand still before the capture, since the recorded places are compared
    // with the pixels of the picture.
    for (int i = 0; i < 3; ++i) window->draw_frame(app);  // the window sizes itself to its contents
    const gui::RgbaImage shot = window->capture_frame(app);
    // Kept beside the test binary for a look by eye.
    EXPECT_NE(stbi_write_png("new_instance_window.png", shot.width, shot.height, 4, shot.pixels.data(), shot.width * 4), 0);

    // The name field and the create button are filled frames set off from the window's
    // background, with text inside.
    const ImVec4 text = ImGui::GetStyle().Colors[ImGuiCol_Text];
    // Counts the pixels close to the text colour inside a widget. It can't tell which words are
    // there, only that something was written.
    const auto text_pixels = [&](const LocatingWidgets::Place& place) {
        int found = 0;
        for (int y = static_cast<int>(place.min.y); y < static_cast<int>(place.max.y); ++y) {
            for (int x = static_cast<int>(place.min.x); x < static_cast<int>(place.max.x); ++x) {
                if (test_support::near(test_support::pixel(shot, x, y), text)) ++found;
            }
        }
        return found;
    };
    // Samples one pixel inside two opposite corners, where no text reaches, and one beyond the
    // left edge. For a widget from 10 to 50 across, that is 11, 48 and 7. Equal corners that
    // differ from the outside mean a filled frame.
    const auto filled = [&](const LocatingWidgets::Place& place) {
        const auto corner = test_support::pixel(shot, static_cast<int>(place.min.x) + 1, static_cast<int>(place.min.y) + 1);
        const auto opposite = test_support::pixel(shot, static_cast<int>(place.max.x) - 2, static_cast<int>(place.max.y) - 2);
        const auto outside = test_support::pixel(shot, static_cast<int>(place.min.x) - 3, static_cast<int>(place.min.y) + 1);
        return corner == opposite && corner != outside;
    };
    const LocatingWidgets::Place& create = app.widgets.places.at("Create instance");
    const LocatingWidgets::Place& name = app.widgets.places.at("instance_name");
    EXPECT_TRUE(filled(create));
    EXPECT_TRUE(filled(name));
    // The limits are low on purpose: they rule out an empty frame without depending on how the
    // font is drawn.
    EXPECT_GT(text_pixels(create), 20);
    EXPECT_GT(text_pixels(name), 10);  // "World"
    EXPECT_GT(create.min.y, name.max.y);
}

}  // namespace
}  // namespace launcher::app
