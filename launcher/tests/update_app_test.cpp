/*
 * Checks the updater screen from its pure rules up to drawn frames. Two table tests cover how a
 * pair of statuses becomes a view and how a failed replacement becomes read-only or failed. The
 * UpdateApp tests then run the whole flow against local services: an app is built from
 * `setup_for`, `frames_until` calls `frame()` repeatedly and collects the distinct views, and the
 * test compares those views, the statuses, the captured log and the request counts. Where the
 * opening view matters, the version reply is held until the first frame has been taken. The last
 * test draws through ImGui and presses the button with simulated mouse input.
 */
#include "update_app/app.hpp"

#include <cerrno>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <imgui.h>
#include <imgui_internal.h>  // GetItemID

#include "build_settings.hpp"
#include "gui/update_app_view.hpp"
#include "self_update/replace_launcher.hpp"
#include "logs/logs.hpp"
#include "support/archive_writer.hpp"
#include "support/eventually.hpp"
#include "support/fake_update_service.hpp"
#include "support/headless_imgui.hpp"
#include "support/installed_copy.hpp"
#include "support/short_http_limits.hpp"

namespace launcher::update_app {
namespace {

using lang::LangMessage;
using test_support::eventually;
using test_support::FakeUpdateService;

UpdateView label(LangMessage message) { return {.label = message}; }
UpdateView with_button(LangMessage message) { return {.label = message, .progress_bar = false, .proceed_button = true}; }

TEST(UpdateView, ShowsTheProceedButtonWithEveryFailureAndNothingElse) {
    using enum DownloadStatus::Kind;
    struct Case {
        UpdateStatus status;
        DownloadStatus::Kind download;
        UpdateView expected;
    };
    // The download kind counts only once the check has ended in NeedDownloading. That is why
    // Checking with Failed still expects the plain checking label, and why the error rows of the
    // check itself carry Downloading, which must not bring up the progress bar.
    const std::vector<Case> cases = {
        {UpdateStatus::Checking, Downloading, label(LangMessage::CheckingForUpdates)},
        {UpdateStatus::Checking, Failed, label(LangMessage::CheckingForUpdates)},
        {UpdateStatus::NeedDownloading, Downloading, {.progress_bar = true}},
        {UpdateStatus::NeedDownloading, Ready, label(LangMessage::Launching)},
        {UpdateStatus::NeedDownloading, Failed, with_button(LangMessage::ErrorDownloadingUpdate)},
        {UpdateStatus::NeedDownloading, NoConnection, with_button(LangMessage::NoConnectionToUpdateServer)},
        {UpdateStatus::NeedDownloading, ReadOnly, with_button(LangMessage::ErrorReadOnly)},
        {UpdateStatus::UpToDate, Downloading, {}},
        {UpdateStatus::ErrorChecking, Downloading, with_button(LangMessage::ErrorCheckingForUpdates)},
        {UpdateStatus::NoConnection, Downloading, with_button(LangMessage::NoConnectionToUpdateServer)},
    };
    for (const Case& c : cases) {
        // The two numbers name the failing row, since every row fails on this same line.
        EXPECT_EQ(update_view(c.status, c.download), c.expected)
            << static_cast<int>(c.status) << " " << static_cast<int>(c.download);
    }
}

TEST(ClassifyReplaceFailure, RefusedOrReadOnlyOrCrossDeviceMovesAreReadOnly) {
    const std::vector<std::pair<int, DownloadStatus::Kind>> cases = {
        {EPERM, DownloadStatus::ReadOnly},  {EACCES, DownloadStatus::ReadOnly}, {EXDEV, DownloadStatus::ReadOnly},
        {EROFS, DownloadStatus::ReadOnly},  {ENOENT, DownloadStatus::Failed},   {ENOSPC, DownloadStatus::Failed},
        {EIO, DownloadStatus::Failed},      {ENOTEMPTY, DownloadStatus::Failed},
    };
    for (const auto& [number, expected] : cases) {
        // As the replacement reports it: the system's error beneath what was being done.
        const shared::Error error = shared::Error("Failed to move \"a\" to \"b\"").caused_by(shared::Error::from_errno(number));
        // The errno lies one level beneath the message, so the classification has to look through
        // the causes: EXDEV under "Failed to move" gives ReadOnly, while ENOSPC in the same place
        // gives Failed.
        EXPECT_EQ(classify_replace_failure(error), expected) << number;
    }
    // With no system error anywhere in the chain the answer is Failed, even though the path in the
    // text is a system directory: the wording plays no part.
    EXPECT_EQ(classify_replace_failure(shared::Error("Invalid bundle directory: \"/usr/bin\"")), DownloadStatus::Failed);
    // A new copy that cannot run is a failed update whatever lies beneath: exec refuses a file
    // without execute permission with EACCES.
    for (const self_update::ReplaceError code : {self_update::ReplaceError::UnusableUpdate, self_update::ReplaceError::StartFailed}) {
        // EACCES alone gives ReadOnly in the table above, so this pair shows that the
        // replacement's own code outranks the errno below it.
        const shared::Error error = shared::Error(code).caused_by(shared::Error::from_errno(EACCES));
        EXPECT_EQ(classify_replace_failure(error), DownloadStatus::Failed) << error.full_description();
        // Context added on top must not hide the code: the result stays Failed with another
        // message wrapped around it.
        EXPECT_EQ(classify_replace_failure(error.context("The old launcher could not be put back")), DownloadStatus::Failed);
    }
}

// The build id is this program's own, so a service that answers with the same id means up to date
// and any other text means an update. Tests that need the replacement to be possible pass the
// executable of an InstalledCopy; those that end before it leave the path empty.
UpdaterSetup setup_for(const self_update::UpdateEndpoints& endpoints, const std::filesystem::path& executable = {}) {
    return {.endpoints = endpoints,
            .build_id = std::string(build_settings::build_id),
            .restart_arguments = {"--launch"},
            .after_update = false,
            .replace = {.executable = executable}};
}

// Runs frames (as the window would, a millisecond apart) until `done`, keeping every view that
// differs from the one before.
template <class Done>
std::vector<UpdateView> frames_until(UpdateApp& app, Done done, std::vector<UpdateView> views = {}) {
    const bool reached = eventually([&] {
        const UpdateView view = app.frame();
        // Only neighbours are compared, so a view that comes back later is recorded again. It is
        // stored before `done` is asked, which puts the view of the final frame in the list too.
        if (views.empty() || !(views.back() == view)) views.push_back(view);
        return done();
    });
    // EXPECT rather than ASSERT, because a fatal assertion can be used only in a function
    // returning void. After a timeout the caller still gets the views seen so far.
    EXPECT_TRUE(reached);
    return views;
}

TEST(UpdateApp, UpToDateShowsOnlyTheCheckAndLetsTheWindowGoOn) {
    FakeUpdateService service;
    // The newline after the id must not make it look like a different build.
    service.held_version(std::string(build_settings::build_id) + "\n");
    UpdateApp app(tasks::GuiContext(), config::Lang::English, setup_for(service.endpoints()));
    EXPECT_TRUE(app.show());
    // Taken while the reply is still held, so the checking view is certain to be first; a quick
    // reply could otherwise end the check before any frame showed it.
    std::vector<UpdateView> views{app.frame()};
    service.release_version();
    views = frames_until(app, [&] { return !app.show(); }, std::move(views));
    EXPECT_EQ(views.front(), label(LangMessage::CheckingForUpdates));
    EXPECT_EQ(views.back(), UpdateView{});  // drawn in the frame that switches
    // Exactly two views means neither the progress bar nor the launching label flashed up in
    // between.
    EXPECT_EQ(views.size(), 2U);
    EXPECT_EQ(service.server.count(FakeUpdateService::kArchivePath), 0U);
}

TEST(UpdateApp, AFailedCheckWaitsForTheProceedButton) {
    UpdateApp app(tasks::GuiContext(), config::Lang::English,
                  setup_for(self_update::UpdateEndpoints::from_base(test_support::offline_url("/launcher"))));
    frames_until(app, [&] { return app.status() == UpdateStatus::NoConnection; });
    EXPECT_EQ(app.frame(), with_button(LangMessage::NoConnectionToUpdateServer));
    // A failed check alone does not close the screen; only `proceed()` below does.
    EXPECT_TRUE(app.show());
    app.proceed();
    EXPECT_FALSE(app.show());
}

// A service that accepts the check and never answers, and one that sends the archive a byte a
// second: each ends at the client's low-speed limit (short here) as a lost connection, and the
// Proceed button appears.
TEST(UpdateApp, AServiceThatStallsEndsAsNoConnectionWithTheProceedButton) {
    if (!test_support::ShortHttpLimits::available()) GTEST_SKIP() << "the limits are short only in a build with -DLAUNCHER_SETTINGS_FROM_ENVIRONMENT=ON";
    const test_support::ShortHttpLimits limits;
    {
        test_support::SilentServer silent;
        UpdateApp app(tasks::GuiContext(), config::Lang::English, setup_for(self_update::UpdateEndpoints::from_base(silent.url("/launcher"))));
        // Waits for any end of the check, so a wrong outcome fails at once on the next line
        // instead of running into the timeout.
        frames_until(app, [&] { return app.status() != UpdateStatus::Checking; });
        EXPECT_EQ(app.status(), UpdateStatus::NoConnection);
        EXPECT_EQ(app.frame(), with_button(LangMessage::NoConnectionToUpdateServer));
    }
    FakeUpdateService service;
    service.version("a newer build\n");
    // 600 chunks a second apart would take ten minutes, so the download cannot end by completing
    // while the test waits.
    service.server.slow_chunks(FakeUpdateService::kArchivePath, std::vector<std::string>(600, "x"), std::chrono::seconds(1));
    // Without an installed copy the update would be refused before the archive is requested, and
    // the stall would never be reached.
    const test_support::InstalledCopy installed;
    UpdateApp app(tasks::GuiContext(), config::Lang::English, setup_for(service.endpoints(), installed.executable));
    frames_until(app, [&] { return app.status() == UpdateStatus::NeedDownloading && app.download_status() != DownloadStatus::Downloading; });
    EXPECT_EQ(app.download_status(), DownloadStatus::NoConnection);
    EXPECT_EQ(app.frame(), with_button(LangMessage::NoConnectionToUpdateServer));
}

// A version file trickled at 12 bytes a second, above the floor: the check still ends at the
// whole-request limit of a short text (short here, and the floor's window longer than the test),
// as a lost connection with the Proceed button.
TEST(UpdateApp, AVersionFileThatTricklesEndsAtItsWholeRequestLimitWithTheProceedButton) {
    if (!test_support::ShortHttpLimits::available()) GTEST_SKIP() << "the limits are short only in a build with -DLAUNCHER_SETTINGS_FROM_ENVIRONMENT=ON";
    // The chunks last 600 x 83 ms, about 50 seconds, and the low-speed window is 60 seconds, so
    // the 1.5 second limit is the first thing that can end the request.
    const test_support::ShortHttpLimits limits({{"LAUNCHER_HTTP_LOW_SPEED_TIME_MS", "60000"}, {"LAUNCHER_HTTP_SHORT_REPLY_LIMIT_MS", "1500"}});
    FakeUpdateService service;
    service.server.slow_chunks(FakeUpdateService::kVersionPath, std::vector<std::string>(600, "x"), std::chrono::milliseconds(83));
    UpdateApp app(tasks::GuiContext(), config::Lang::English, setup_for(service.endpoints()));
    frames_until(app, [&] { return app.status() != UpdateStatus::Checking; });
    EXPECT_EQ(app.status(), UpdateStatus::NoConnection);
    EXPECT_EQ(app.frame(), with_button(LangMessage::NoConnectionToUpdateServer));
    // One request only: the check is not repeated after it runs out of time.
    EXPECT_EQ(service.server.count(FakeUpdateService::kVersionPath), 1U);
}

// The frames from the archive's arrival until the replacement ends show `Launching`; a replacement
// that fails ends on the failure with the proceed button.
TEST(UpdateApp, TheArchiveArrivesShowsLaunchingUntilTheReplacementEnds) {
    FakeUpdateService service;
    service.held_version("a newer build\n");
    // The new launcher is a script that exits at once with 3, the status that the logged error
    // must quote below.
    service.archive(test_support::write_archive({test_support::ArchiveEntry::file("update/launcher", "#!/bin/sh\nexit 3\n", 0755)}));
    shared::logs::LogCapture capture;
    const test_support::InstalledCopy installed;
    UpdateApp app(tasks::GuiContext(), config::Lang::English, setup_for(service.endpoints(), installed.executable));

    std::vector<UpdateView> views{app.frame()};
    service.release_version();
    views = frames_until(app, [&] { return app.download_status() == DownloadStatus::Failed; }, std::move(views));
    // Four views however many frames ran: equal neighbours are merged, and a view says only that
    // the bar is shown, not how far it has got.
    ASSERT_EQ(views.size(), 4U);
    EXPECT_EQ(views[0], label(LangMessage::CheckingForUpdates));
    EXPECT_EQ(views[1], UpdateView{.progress_bar = true});
    EXPECT_EQ(views[2], label(LangMessage::Launching));
    EXPECT_EQ(views[3], with_button(LangMessage::ErrorDownloadingUpdate));
    // A new copy that started but ended early must not count as having taken over.
    EXPECT_FALSE(app.handed_over());
    const std::vector<std::string> errors = capture.messages(shared::logs::Level::Error);
    ASSERT_EQ(errors.size(), 1U);
    EXPECT_EQ(errors[0], "Error replacing launcher:\nThe updated launcher ended before it showed its window (status 3)");
    EXPECT_EQ(app.progress_bar().state().unit->name, "MB");
}

// A copy that is not installed (the test program in its build tree) cannot be replaced: the
// update is refused with the proceed button before the archive is asked for.
TEST(UpdateApp, ACopyThatCannotBeReplacedDownloadsNothing) {
    FakeUpdateService service;
    service.version("a newer build\n");
    service.archive(test_support::write_archive({test_support::ArchiveEntry::file("update/launcher", "#!/bin/sh\n", 0755)}));
    shared::logs::LogCapture capture;
    UpdateApp app(tasks::GuiContext(), config::Lang::English, setup_for(service.endpoints()));

    const std::vector<UpdateView> views = frames_until(app, [&] { return app.download_status() == DownloadStatus::Failed; });
    EXPECT_EQ(views.back(), with_button(LangMessage::ErrorDownloadingUpdate));
    EXPECT_EQ(service.server.count(FakeUpdateService::kArchivePath), 0U);
    const std::vector<std::string> errors = capture.messages(shared::logs::Level::Error);
    ASSERT_EQ(errors.size(), 1U);
    EXPECT_TRUE(errors[0].starts_with("Error replacing launcher:\nInvalid bundle directory: ")) << errors[0];
}

TEST(UpdateApp, DrawsInItsLanguageAndTheProceedButtonSwitches) {
    test_support::HeadlessImGui imgui;
    UpdateApp app(tasks::GuiContext(), config::Lang::Russian,
                  setup_for(self_update::UpdateEndpoints::from_base(test_support::offline_url("/launcher"))));
    ImGuiIO& io = ImGui::GetIO();
    ImVec2 button_min, button_max;
    ImGuiID last_item = 0, proceed_id = 0;
    auto draw = [&] {
        ImGui::NewFrame();
        ImGui::SetNextWindowPos(ImVec2(0, 0));
        ImGui::SetNextWindowSize(ImVec2(300, 150));
        ImGui::Begin("updater", nullptr, ImGuiWindowFlags_NoDecoration);
        gui::render_update_app(app);
        // The item queries refer to the last item submitted, so they must directly follow the
        // rendering. The id is computed before `End()` because ImGui hashes a label together with
        // the current window's id.
        last_item = ImGui::GetItemID();
        button_min = ImGui::GetItemRectMin();
        button_max = ImGui::GetItemRectMax();
        proceed_id = ImGui::GetID("Перейти к лаунчеру");
        ImGui::End();
        ImGui::EndFrame();
    };
    ASSERT_TRUE(eventually([&] {
        draw();
        return app.status() == UpdateStatus::NoConnection;
    }));
    // The wait may end on a frame that began while the check was still running; one more frame is
    // sure to draw the button.
    draw();
    EXPECT_EQ(last_item, proceed_id);  // the button carries the Russian text
    // The panel starts at 0 and is 300 wide, so its middle is 150; one point is allowed for
    // rounding.
    EXPECT_NEAR((button_min.x + button_max.x) / 2, 150, 1);  // centred

    // The pointer gets a frame of its own before the press so that the button is already hovered.
    // An ImGui button acts on release, hence `show()` stays true after the press and turns false
    // only after the last frame.
    io.MousePos = ImVec2((button_min.x + button_max.x) / 2, (button_min.y + button_max.y) / 2);
    draw();
    io.MouseDown[0] = true;
    draw();
    EXPECT_TRUE(app.show());
    io.MouseDown[0] = false;
    draw();
    EXPECT_FALSE(app.show());
}

}  // namespace
}  // namespace launcher::update_app
