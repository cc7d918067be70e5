// The new-instance window's catalogues against the loopback services: what each fetch leaves,
// which results are taken, and which requests are dropped.
#include <atomic>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "app/new_instance_catalogues.hpp"
#include "app/new_instance_state.hpp"
#include "logs/logs.hpp"
#include "support/log_lines.hpp"
#include "support/new_instance_harness.hpp"

namespace launcher::app {
namespace {

using test_support::eventually;
using test_support::FakeLoaderServices;
using test_support::FakeOfficialService;
using test_support::NewInstanceHarness;

const std::string kListPath(FakeOfficialService::kListPath);
const std::string kNameRow = "New instance name: []";
// The harness writes a combo box as its label, the shown choice in angle brackets and the entries
// in braces. Empty angle brackets mean that nothing is chosen yet.
const std::string kGameVersionRow = "Game version: <> {1.21.1 | 1.21 | 1.20.4 | 1.20.1 | 1.14 Pre-Release 1 | 1.7.10}";

// Keeps the records of the form's state alone, so that messages from other parts of the program
// can't upset the counts.
std::vector<std::string> catalogue_log(const shared::logs::LogCapture& log) {
    return test_support::log_lines(log, "launcher::app::new_instance_state");
}

TEST(NewInstanceCatalogues, EveryCatalogueLoadsAndTheFormFollowsThem) {
    NewInstanceHarness h;
    // Holding the official list keeps the whole fetch unfinished, which makes the loading row
    // certain to be seen rather than a matter of timing.
    h.services->server.held_body(kListPath, h.services->official.list_text());
    h.start_with_catalogues();
    ASSERT_TRUE(eventually([&] { return h.services->server.count(kListPath) == 1; }));
    EXPECT_EQ(h.frame(), (std::vector<std::string>{kNameRow, "Loading metadata..."}));

    h.services->server.release(kListPath);
    EXPECT_EQ(h.settle(), (std::vector<std::string>{kNameRow, kGameVersionRow}));
    const auto& all = h.state->all_versions_metadata();
    ASSERT_EQ(all.kind, CatalogueStatus::Loaded);
    EXPECT_EQ(all.catalogue->game_versions, h.services->official.list().versions);
    EXPECT_EQ(all.catalogue->forge_versions, shared::loader_generator::ForgeMavenMetadata::from_bytes(test_support::kForgeVersions).value());
    EXPECT_EQ(all.catalogue->forge_promotions.get_latest_version("1.20.1", "recommended"), "47.1.0");
    // The catalogue keeps the NeoForge versions of all games together; the form picks out those
    // that fit the chosen game version.
    EXPECT_EQ(all.catalogue->neoforge_versions.list(), (std::vector<std::string>{"20.4.237", "21.1.76", "21.1.77", "21.10.2"}));
    EXPECT_GT(h.repaints.load(), 0);

    // A game version: its Fabric list is fetched, then the loader row appears with "Vanilla".
    EXPECT_EQ(h.frame({.picks = {{"game_version", "1.20.1"}}}),
              (std::vector<std::string>{kNameRow, kGameVersionRow, "Loading metadata..."}));
    EXPECT_EQ(h.settle(), (std::vector<std::string>{kNameRow, "Game version: <1.20.1> {1.21.1 | 1.21 | 1.20.4 | 1.20.1 | 1.14 Pre-Release 1 | 1.7.10}",
                                                    "Loader: <Vanilla> {Vanilla | Fabric | Forge}"}));
    EXPECT_EQ(h.state->per_version_metadata().catalogue->fabric_versions,
              (std::vector<shared::loader_generator::FabricVersionMeta>{{{"0.15.11"}}, {{"0.15.10"}}}));
    // Choosing a game version asks for its Fabric list alone, so the four shared lists have still
    // been requested just once each at the end.
    for (const std::string_view path : {std::string_view(kListPath), FakeLoaderServices::kForgeVersionsPath,
                                        FakeLoaderServices::kForgePromotionsPath, FakeLoaderServices::kNeoforgeVersionsPath}) {
        EXPECT_EQ(h.services->server.count(std::string(path)), 1U) << path;
    }
}

TEST(NewInstanceCatalogues, AnUnreachableForgeServiceEndsTheFetchAtOnceAndOffersOnlyRetry) {
    NewInstanceHarness h;
    // The official list is held and not released in this test. The fetch can therefore end only
    // because the Forge failure ends it, not because the other requests are through.
    h.services->server.held_body(kListPath, h.services->official.list_text());
    h.services->publish_catalogues();
    NewInstanceEndpoints endpoints = h.endpoints();
    // Just the Forge file service is moved out of reach; the other endpoints stay as the harness
    // gives them.
    endpoints.loaders.forge_files = test_support::offline_url("");
    shared::logs::LogCapture log;
    h.start(endpoints);

    const std::vector<std::string> offline{kNameRow, "No connection to metadata server", "(Retry)"};
    EXPECT_EQ(h.settle(), offline);
    EXPECT_EQ(h.state->all_versions_metadata().kind, CatalogueStatus::Offline);
    // The official list was still being held: its request is abandoned, not waited for.
    EXPECT_TRUE(eventually([&] { return h.services->server.dropped(kListPath) == 1; }));
    // Being offline is not logged, unlike the error status in the next test, which leaves one
    // record.
    EXPECT_TRUE(catalogue_log(log).empty());

    // The frame that handles the click already starts the new task, but the old state and its
    // retry button stay on screen.
    EXPECT_EQ(h.frame({.clicks = {"Retry"}}), offline);
    EXPECT_TRUE(h.state->has_all_versions_task());
    EXPECT_EQ(h.frame(), offline);  // the state stays until the new result is taken
    EXPECT_EQ(h.settle(), offline);
}

TEST(NewInstanceCatalogues, AFabricErrorStatusIsAnErrorWithOneLogRecord) {
    NewInstanceHarness h;
    // Set before anything is fetched, so the first request for this list already fails.
    h.services->server.status(FakeLoaderServices::fabric_list_path("1.20.1"), 500);
    h.start_with_catalogues();
    h.settle();
    // The capture begins after the shared catalogues have settled, so it counts the records of the
    // failing Fabric list and nothing earlier.
    shared::logs::LogCapture log;
    EXPECT_EQ(h.choose_game_version("1.20.1"),
              (std::vector<std::string>{kNameRow, "Game version: <1.20.1> {1.21.1 | 1.21 | 1.20.4 | 1.20.1 | 1.14 Pre-Release 1 | 1.7.10}",
                                        "Error fetching metadata", "(Retry)"}));
    EXPECT_EQ(h.state->per_version_metadata().kind, CatalogueStatus::Error);
    EXPECT_EQ(h.state->loader(), "Vanilla");
    const std::vector<std::string> errors = catalogue_log(log);
    ASSERT_EQ(errors.size(), 1U);
    EXPECT_TRUE(errors[0].starts_with("Error getting metadata:\n")) << errors[0];
    EXPECT_NE(errors[0].find("500"), std::string::npos) << errors[0];
    EXPECT_EQ(log.records().at(0).level, shared::logs::Level::Error);

    // Another game version starts afresh.
    EXPECT_EQ(h.choose_game_version("1.21.1").back(), "Loader: <Vanilla> {Vanilla | Fabric | Forge | NeoForge}");
    EXPECT_EQ(catalogue_log(log).size(), 1U);
}

TEST(NewInstanceCatalogues, AnEmptyFabricListIsLoadedAndFabricIsNotOffered) {
    NewInstanceHarness h;
    h.start_with_catalogues();
    h.settle();
    // An empty list is a valid answer, so the state is Loaded and the loader row appears, just
    // without Fabric. For 1.7.10 there is no Forge version either, and Vanilla is left alone.
    EXPECT_EQ(h.choose_game_version("1.21").back(), "Loader: <Vanilla> {Vanilla | Forge}");
    EXPECT_EQ(h.state->per_version_metadata(), (NewInstanceMetadataState<PerVersionMetadata>{CatalogueStatus::Loaded, PerVersionMetadata{}}));
    EXPECT_EQ(h.choose_game_version("1.7.10").back(), "Loader: <Vanilla> {Vanilla}");
}

TEST(NewInstanceCatalogues, OnlyTheListOfTheLatestChoiceIsTakenAndTheSameChoiceFetchesNothing) {
    NewInstanceHarness h;
    const std::string list_a = FakeLoaderServices::fabric_list_path("1.21.1");
    const std::string list_b = FakeLoaderServices::fabric_list_path("1.20.1");
    // The made-up version names its source: if the first list were ever taken, "from A" would show
    // up in the check on the front entry below.
    h.services->server.held_body(list_a, R"([{"loader":{"version":"from A"}}])");
    h.start_with_catalogues();
    h.settle();

    h.frame({.picks = {{"game_version", "1.21.1"}}});
    // The first request must have arrived before the second choice is made, or there would be no
    // running fetch to abandon.
    ASSERT_TRUE(eventually([&] { return h.services->server.count(list_a) == 1; }));
    h.frame({.picks = {{"game_version", "1.20.1"}}});
    EXPECT_EQ(h.settle().back(), "Loader: <Vanilla> {Vanilla | Fabric | Forge}");
    EXPECT_TRUE(eventually([&] { return h.services->server.dropped(list_a) == 1; }));
    // The late answer is let go, and five more frames give the form every chance to take it by
    // mistake.
    h.services->server.release(list_a);
    for (int i = 0; i < 5; ++i) h.frame();
    EXPECT_EQ(h.state->game_version(), "1.20.1");
    EXPECT_EQ(h.state->per_version_metadata().catalogue->fabric_versions.front().loader.version, "0.15.11");

    // Picking the version that is already chosen starts no task, so the service still counts one
    // request for its list.
    h.frame({.picks = {{"game_version", "1.20.1"}}});
    EXPECT_FALSE(h.state->has_per_version_task());
    EXPECT_EQ(h.services->server.count(list_b), 1U);
}

TEST(NewInstanceCatalogues, RetryingTwiceTakesOnlyTheSecondRetrysResult) {
    NewInstanceHarness h;
    const std::string list = FakeLoaderServices::fabric_list_path("1.20.1");
    // Counts the requests across threads: the handler runs on the server's side while the test
    // reads the number, hence the atomic.
    std::atomic<int> requests = 0;
    h.services->server.handle(list, [&](const httplib::Request&, httplib::Response& response) {
        // The first request, made by choosing the game version, fails so that the retry button
        // appears. Both retries after it are held until the test releases them.
        if (requests++ == 0) {
            response.status = 500;
            return;
        }
        h.services->server.hold(list, R"([{"loader":{"version":"0.15.11"}}])", response);
    });
    h.start_with_catalogues();
    h.settle();
    const std::vector<std::string> error = h.choose_game_version("1.20.1");
    ASSERT_EQ(error.back(), "(Retry)");

    EXPECT_EQ(h.frame({.clicks = {"Retry"}}), error);
    // Each retry is waited for at the service before the next step, so the two really overlap and
    // the second replaces a running one.
    ASSERT_TRUE(eventually([&] { return requests == 2; }));
    EXPECT_EQ(h.frame({.clicks = {"Retry"}}), error);
    ASSERT_TRUE(eventually([&] { return requests == 3; }));
    EXPECT_TRUE(eventually([&] { return h.services->server.dropped(list) == 1; }));  // the first retry's
    EXPECT_EQ(h.frame(), error);  // shown until a result is taken

    h.services->server.release(list);
    EXPECT_EQ(h.settle().back(), "Loader: <Vanilla> {Vanilla | Fabric | Forge}");
    EXPECT_EQ(requests, 3);
}

TEST(NewInstanceCatalogues, AResultArrivingWhileTheWindowIsClosedIsTaken) {
    NewInstanceHarness h;
    h.start_with_catalogues();
    ASSERT_FALSE(h.state->window_open());
    // Polling takes the result by itself. No frame is drawn in this loop, so the check shows that
    // a closed window doesn't hold the result back.
    ASSERT_TRUE(eventually([&] {
        h.state->poll_metadata_tasks();
        return h.state->all_versions_metadata().kind == CatalogueStatus::Loaded;
    }));
    h.state->set_window_open(true);
    EXPECT_EQ(h.frame(), (std::vector<std::string>{kNameRow, kGameVersionRow}));
}

TEST(NewInstanceCatalogues, AFabricListResultSetsTheLoaderToVanillaAndKeepsItsVersion) {
    NewInstanceHarness h;
    h.start_with_catalogues();
    h.settle();
    h.choose_game_version("1.20.1");
    EXPECT_EQ(h.frame({.picks = {{"loader", "Fabric"}}}).back(), "Loader version: <0.15.11> {0.15.11 | 0.15.10}");
    // This fetches again for the same game version. The loader goes back to Vanilla when the
    // result is taken, but the version text stays, whereas choosing another game version clears
    // both.
    h.state->retry_per_version();
    h.settle();
    EXPECT_EQ(h.state->loader(), "Vanilla");
    EXPECT_EQ(h.state->loader_version(), "0.15.11");
}

TEST(NewInstanceCatalogues, AFetchCancelledByTheRuntimesEndLeavesNotLoaded) {
    NewInstanceHarness h;
    h.services->server.held_body(kListPath, h.services->official.list_text());
    h.start_with_catalogues();
    ASSERT_TRUE(eventually([&] { return h.services->server.count(kListPath) == 1; }));
    // Ending the runtime cancels the held fetch. The next frame takes that outcome, drops the task
    // and goes back to NotLoaded, with neither an error nor a retry button.
    h.runtime.reset();
    h.frame();
    EXPECT_FALSE(h.state->has_all_versions_task());
    EXPECT_EQ(h.state->all_versions_metadata().kind, CatalogueStatus::NotLoaded);
    EXPECT_EQ(h.frame(), std::vector<std::string>{kNameRow});  // nothing runs: no "Loading metadata..."
}

}  // namespace
}  // namespace launcher::app
