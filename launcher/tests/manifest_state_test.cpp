/*
 * Exercises ManifestState, which fetches the list of instances on the runtime and hands the result
 * to the instances and the config. A fetch is started by refresh() or set_fetch_task(), and a
 * later update() takes its outcome and says what to do next; fetch() does the whole round against
 * the fake service. Success, error and offline all lead to StartMetadataFetch, while a missing or
 * cancelled result gives Nothing. Failed and cancelled fetches leave the earlier list in place.
 */
#include "app/manifest_state.hpp"

#include <gtest/gtest.h>

#include "logs/logs.hpp"
#include "support/window_states.hpp"

namespace launcher::app {
namespace {

using shared::logs::Level;
using shared::logs::LogCapture;
using shared::version::VersionInfo;
using test_support::eventually;
using test_support::FakeLauncherService;

// Entries differ only by id; url and sha1 are the same for all of them.
VersionInfo entry(std::string id) {
    return VersionInfo{.id = std::move(id), .url = "https://service.example/v.json", .sha1 = "1111111111111111111111111111111111111111"};
}

struct ManifestStateTest : ::testing::Test, test_support::WindowStates {
    ManifestState state{service.base_url()};

    ManifestState::Next fetch() { return fetch_manifest(state); }
    // The status is a suffix with its own leading space, empty after a successful fetch: "Main"
    // against "Main (Offline)".
    std::string label() const { return "Main" + state.selected_instance_status(config::Lang::English); }
};

TEST_F(ManifestStateTest, StartsFetchingAndTakesNothingUntilAResultArrives) {
    EXPECT_EQ(state.status(), ManifestStatus{});
    EXPECT_EQ(label(), "Main (Fetching...)");
    // Only the leading space and bracket are checked for Russian, not the wording.
    EXPECT_EQ(state.selected_instance_status(config::Lang::Russian).find(" ("), 0U);
    // The status reads as fetching from the start, but is_fetching() is about a running task, and
    // none has been started yet.
    EXPECT_FALSE(state.is_fetching());
    EXPECT_EQ(state.update(dirs.config, instances), ManifestState::Next::Nothing);
}

TEST_F(ManifestStateTest, ASingleInstanceIsSelectedWhenNothingIsSelected) {
    VersionInfo only = entry("1.20.1");
    // The name differs from the id, so the checks below show that the selection stores the name.
    only.name = "Only";
    service.publish_manifest({only});
    EXPECT_EQ(fetch(), ManifestState::Next::StartMetadataFetch);
    EXPECT_FALSE(state.is_fetching());
    EXPECT_EQ(state.status().kind, ManifestStatus::Fetched);
    EXPECT_EQ(label(), "Main");
    EXPECT_EQ(dirs.config.selected_instance_name, "Only");
    EXPECT_EQ(config::Config::load().value().selected_instance_name, "Only");  // saved
    EXPECT_EQ(instances.remote_instances(), std::vector{only});
    EXPECT_EQ(service.requests(FakeLauncherService::kManifestPath), 1U);
}

TEST_F(ManifestStateTest, TheSelectionIsLeftAloneOtherwise) {
    struct Case {
        const char* what;
        std::vector<VersionInfo> published;
        std::optional<std::string> selected;
    };
    // The cases run in turn on one state, so each list must replace the one before. The last one
    // shows that an empty list still counts as Fetched and clears the entry "A".
    const Case cases[] = {
        {"two instances", {entry("A"), entry("B")}, std::nullopt},
        {"one instance, another already selected", {entry("A")}, "Other"},
        {"no instance", {}, std::nullopt},
    };
    for (const Case& c : cases) {
        // Set in memory only, so a name found on disk at the end could only come from a save made
        // during a fetch.
        dirs.config.selected_instance_name = c.selected;
        service.publish_manifest(c.published);
        EXPECT_EQ(fetch(), ManifestState::Next::StartMetadataFetch) << c.what;
        EXPECT_EQ(state.status().kind, ManifestStatus::Fetched) << c.what;
        EXPECT_EQ(dirs.config.selected_instance_name, c.selected) << c.what;
        EXPECT_EQ(instances.remote_instances(), c.published) << c.what;
    }
    EXPECT_FALSE(config::Config::load().value().selected_instance_name);  // never saved
}

TEST_F(ManifestStateTest, FailuresKeepTheEarlierListAndStillStartTheMetadataFetch) {
    // Two entries, so that no selection is made and there is a list for the failing fetches to
    // lose.
    service.publish_manifest({entry("A"), entry("B")});
    ASSERT_EQ(fetch(), ManifestState::Next::StartMetadataFetch);
    const auto earlier = instances.remote_instances();

    struct Case {
        const char* what;
        // Called right before its own fetch, not while the table is built, because all cases set
        // the answer for the same path.
        std::function<void()> break_service;
        ManifestStatus::Kind kind;
        std::size_t error_records;
        const char* label;
    };
    const std::string path(FakeLauncherService::kManifestPath);
    // The "no versions" case is valid JSON without the expected key, which is an error, unlike a
    // published list that is empty.
    const Case cases[] = {
        {"HTTP 500", [&] { service.fail(path, 500); }, ManifestStatus::Error, 1, "Main (Error fetching)"},
        {"HTTP 404", [&] { service.fail(path, 404); }, ManifestStatus::Error, 1, "Main (Error fetching)"},
        {"not JSON", [&] { service.publish(path, "<html>"); }, ManifestStatus::Error, 1, "Main (Error fetching)"},
        {"no versions", [&] { service.publish(path, R"({"instances":[]})"); }, ManifestStatus::Error, 1, "Main (Error fetching)"},
        // What the service sent goes into the log as a short excerpt, however long it is.
        {"a long text where the list belongs", [&] { service.publish(path, R"({"versions":")" + std::string(4 << 20, 'v') + R"("})"); },
         ManifestStatus::Error, 1, "Main (Error fetching)"},
        {"a long text that never ends", [&] { service.publish(path, R"({"versions":")" + std::string(4 << 20, 'v')); },
         ManifestStatus::Error, 1, "Main (Error fetching)"},
    };
    for (const Case& c : cases) {
        c.break_service();
        // A fresh capture for each case, so the count of error records covers this fetch alone.
        LogCapture capture;
        EXPECT_EQ(fetch(), ManifestState::Next::StartMetadataFetch) << c.what;
        EXPECT_EQ(state.status().kind, c.kind) << c.what;
        EXPECT_EQ(label(), c.label) << c.what;
        EXPECT_EQ(instances.remote_instances(), earlier) << c.what;
        const auto errors = capture.messages(Level::Error);
        // Must be an ASSERT because errors[0] is read next.
        ASSERT_EQ(errors.size(), c.error_records) << c.what;
        EXPECT_TRUE(errors[0].starts_with("Error fetching version manifest:\n")) << errors[0].substr(0, 1000);
        // The long cases send 4 << 20 = 4194304 characters, yet the whole record has to stay under
        // 2000.
        EXPECT_LT(errors[0].size(), 2000U) << errors[0].substr(0, 1000);
        // The log record and the status carry the same text. The status text has to be a single
        // line, so the line break after the heading belongs to the record only.
        EXPECT_NE(errors[0].find(state.status().error_message), std::string::npos);
        EXPECT_EQ(state.status().error_message.find('\n'), std::string::npos) << state.status().error_message;
        EXPECT_FALSE(state.status().error_message.empty());
        EXPECT_EQ(capture.records()[0].target, "launcher::app::manifest_state");
    }

    state.refresh(*runtime, gui);  // a refresh drops the error text at once
    EXPECT_EQ(state.status(), ManifestStatus{});
}

TEST_F(ManifestStateTest, AnUnreachableServiceIsOfflineWithoutALogRecord) {
    instances.set_remote_instances({entry("Kept")});
    // A separate state with an unreachable address; the instances are still the fixture's, which
    // is how the kept list can be checked.
    ManifestState offline{test_support::offline_url("")};
    LogCapture capture;
    EXPECT_EQ(fetch_manifest(offline), ManifestState::Next::StartMetadataFetch);
    // A fetch that fails asks for exactly one repaint too.
    EXPECT_EQ(repaints, 1);
    // Getting no connection is a kind of its own, apart from Error, which stands for a bad answer
    // from a service that was reached.
    EXPECT_EQ(offline.status().kind, ManifestStatus::Offline);
    EXPECT_EQ(offline.selected_instance_status(config::Lang::English), " (Offline)");
    EXPECT_EQ(instances.remote_instances(), std::vector{entry("Kept")});
    EXPECT_TRUE(capture.records().empty());
}

TEST_F(ManifestStateTest, ASecondRefreshCancelsTheFirstAndOnlyItsResultIsTaken) {
    const std::string path(FakeLauncherService::kManifestPath);
    service.publish_manifest({entry("First")});
    // Keeps the first request unanswered, so that it is still running when the second fetch
    // starts.
    service.hold_next_request(path);
    LogCapture capture;
    state.refresh(*runtime, gui);
    // The first request has to reach the service before the second fetch begins. Otherwise the
    // hold could catch the second request instead, and that fetch would wait for a release that
    // comes only after it.
    ASSERT_TRUE(eventually([&] { return service.requests(path) == 1; }));

    service.publish_manifest({entry("Second")});
    EXPECT_EQ(fetch(), ManifestState::Next::StartMetadataFetch);
    EXPECT_EQ(instances.remote_instances(), std::vector{entry("Second")});
    // Lets the first answer go out late; the update() that follows must find nothing to take, and
    // "Second" stays.
    service.release_held_requests();
    EXPECT_EQ(state.update(dirs.config, instances), ManifestState::Next::Nothing);
    EXPECT_EQ(instances.remote_instances(), std::vector{entry("Second")});
    runtime.reset();  // waits for the cancelled fetch to end
    EXPECT_TRUE(capture.messages(Level::Error).empty());  // which reports nothing
}

TEST_F(ManifestStateTest, ACancelledFetchGoesBackToFetchingAndStartsNothing) {
    service.publish_manifest({entry("A"), entry("B")});
    ASSERT_EQ(fetch(), ManifestState::Next::StartMetadataFetch);
    ASSERT_EQ(state.status().kind, ManifestStatus::Fetched);

    const std::string path(FakeLauncherService::kManifestPath);
    service.hold_next_request(path);
    // refresh() resets the status at once, so after it the final status check could not show what
    // the cancellation does.
    state.set_fetch_task(*runtime, gui);
    // The count is 2 because the successful fetch above made the first request.
    ASSERT_TRUE(eventually([&] { return service.requests(path) == 2; }));
    runtime.reset();  // shutting the runtime down cancels the task
    // The cancelled outcome is still taken through update(), which resets the status; unlike a
    // failure, it does not start the metadata fetch.
    EXPECT_EQ(state.update(dirs.config, instances), ManifestState::Next::Nothing);
    EXPECT_EQ(state.status(), ManifestStatus{});
    EXPECT_FALSE(state.is_fetching());
    EXPECT_EQ(instances.remote_instances()->size(), 2U);
}

}  // namespace
}  // namespace launcher::app
