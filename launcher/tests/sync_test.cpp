/*
 * Runs the instance synchronisation against a fake launcher service and a temporary launcher
 * directory, then checks files on disk, request counts, progress calls and log lines. A test
 * usually edits the game's document or the served files, calls publish to obtain the metadata, and
 * then calls sync one or more times. Reading the metadata makes requests of its own, so tests that
 * compare total request counts take their starting number after publish. Repeated runs in one test
 * share the same directory, which is how they show what a later run skips, repairs or fetches
 * again.
 */
#include "version/sync.hpp"

#include <thread>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "http/body_limit.hpp"
#include "logs/logs.hpp"
#include "runtime/cancelled.hpp"
#include "support/eventually.hpp"
#include "support/fake_game.hpp"
#include "support/launcher_dirs.hpp"
#include "support/recording_progress.hpp"
#include "version/include_rules.hpp"

namespace launcher::version {
namespace {

namespace fs = std::filesystem;
using lang::LangMessage;
using nlohmann::json;
using shared::logs::Level;
using shared::logs::LogCapture;
using test_support::counted_calls;
using test_support::FakeGame;
using test_support::read_all;
using test_support::sha1_of;

// Renders each message in English as it is recorded, so the expected call lists can be written as
// plain strings.
struct LangBar : test_support::RecordingBar<LangMessage> {
    LangBar() : RecordingBar([](const LangMessage& message) { return message.to_string(config::Lang::English); }) {}
};

// Takes the first list by value, so appending leaves the caller's list alone and calls can be
// nested, as the second run of the first test does.
std::vector<std::string> with(std::vector<std::string> calls, const std::vector<std::string>& more) {
    calls.insert(calls.end(), more.begin(), more.end());
    return calls;
}

// The messages the synchronisation itself logged, at `level`.
std::vector<std::string> sync_messages(const LogCapture& capture, Level level) {
    std::vector<std::string> messages;
    for (const auto& record : capture.records()) {
        // Filtering by target keeps records of other modules, which share the capture, out of the
        // exact comparisons.
        if (record.target == "launcher::version::sync" && record.level == level) messages.push_back(record.message);
    }
    return messages;
}

struct SyncTest : ::testing::Test {
    test_support::LauncherDirs dirs;
    test_support::FakeLauncherService service;
    FakeGame game{service};
    shared::runtime::Runtime runtime{"sync-test"};

    fs::path launcher() const { return dirs.launcher_dir(); }
    fs::path assets() const { return dirs.launcher_dir() / "assets"; }
    fs::path instance(const std::string& name = "Test") const { return launcher() / "instances" / name; }

    // Publishes the chain (root first) and reads the instance's metadata as the metadata task does.
    CompleteVersionMetadata publish(const std::vector<json>& chain, const std::optional<json>& extra = std::nullopt,
                                    const std::string& name = "Test") {
        // The third argument is the instance's extra metadata; the name lets one test publish
        // several instances beside each other.
        const auto info = service.publish_instance(chain, name, extra);
        auto read = CompleteVersionMetadata::read_or_download(info, launcher(), runtime.context());
        // Throws because ASSERT macros work only in functions returning void; the test framework
        // reports the exception as a failure of the running test.
        if (!read) throw std::runtime_error(read.error().full_description());
        return std::move(read).value();
    }
    // Extra metadata with one include rule without switches: "config/options.txt", served, in a
    // "config" directory that exists, so a finished synchronisation marks it.
    json options_rule() {
        const auto options = service.publish("/files/options.txt", "options");
        fs::create_directories(instance() / "config");
        // The outer braces around each group of pairs make it a JSON array with one object, so
        // both "include" and "objects" hold lists of length one.
        return {{"include",
                 {{{"path", "config"}, {"overwrite", false}, {"objects", {{{"path", "config/options.txt"}, {"sha1", options.sha1}, {"url", options.url}}}}}}}};
    }
    shared::Status sync(const CompleteVersionMetadata& metadata, bool force = false) {
        LangBar bar;
        return sync(metadata, bar, force);
    }
    // The default token has no stop source behind it, so such a run can never be cancelled; the
    // cancellation test passes its own.
    shared::Status sync(const CompleteVersionMetadata& metadata, LangBar& bar, bool force = false,
                        const std::stop_token& token = {}) {
        return sync_instance(metadata, launcher(), assets(), bar, force, game.setup(), runtime.context(token));
    }
};

TEST_F(SyncTest, AFreshInstanceIsFetchedAndASecondRunDownloadsNothing) {
    const CompleteVersionMetadata metadata = publish({game.document});
    {
        LangBar bar;
        LogCapture capture;
        const shared::Status synced = sync(metadata, bar);
        ASSERT_TRUE(synced.ok()) << synced.error().full_description();
        // Nothing on disk to hash; then eight downloads: the client, three library files, the agent, three objects.
        EXPECT_EQ(bar.calls(), with({"message(Checking files...)", "set_length(0)", "finish", "message(Downloading files...)"},
                                    counted_calls(8)));
        const auto info = sync_messages(capture, Level::Info);
        // Both numbers are 8 because nothing is on disk yet; the second run below still lists 8
        // entries to check but 0 to download.
        EXPECT_EQ(info, (std::vector<std::string>{"Got 8 check download entries", "Got 8 download entries"}));
        const auto debug = sync_messages(capture, Level::Debug);
        ASSERT_EQ(debug.size(), 1U);
        // Only the start is compared: it shows that the logged list holds full paths below the
        // launcher directory, without fixing the order of the entries.
        EXPECT_TRUE(debug[0].starts_with("Paths to download: [\"" + launcher().string())) << debug[0];
    }
    EXPECT_EQ(read_all(launcher() / "versions/sync-1.0/sync-1.0.jar"), "client jar of sync-1.0");
    EXPECT_EQ(read_all(launcher() / FakeGame::kArtifactJar), test_support::greeting_jar());
    EXPECT_EQ(read_all(launcher() / FakeGame::kMavenJar), "maven jar of sync-1.0");
    EXPECT_EQ(read_all(launcher() / FakeGame::kAgentJar), "authentication agent");
    // An object lies in a subdirectory named after the first two characters of its hash, so a hash
    // starting "ab" is stored under objects/ab/.
    for (const auto& [hash, content] : game.objects()) EXPECT_EQ(read_all(assets() / "objects" / hash.substr(0, 2) / hash), content);
    const fs::path natives = launcher() / "natives/sync-1.0";
    EXPECT_EQ(read_all(natives / FakeGame::kNativeLibrary), "native code for the tests\n");
    EXPECT_TRUE(fs::is_regular_file(natives / "META-INF/MANIFEST.MF"));

    // Up to date: only the Maven jar's published digest is asked for; the natives are unpacked again.
    fs::remove(natives / FakeGame::kNativeLibrary);
    // Placed among the unpacked natives to show below that unpacking adds files but does not empty
    // the directory first.
    test_support::write_all(natives / "stray.dylib", "not from any archive");
    // Taken after the first run, so the difference measured below belongs to the second run alone.
    const std::size_t requests = service.total_requests();
    LangBar bar;
    LogCapture capture;
    ASSERT_TRUE(sync(metadata, bar).ok());
    // Five steps for eight entries: the three asset objects already exist and are not hashed
    // without force, which leaves the client, three library files and the agent.
    EXPECT_EQ(bar.calls(), with(with({"message(Checking files...)"}, counted_calls(5, {"finish"})),
                                {"message(Downloading files...)", "set_length(0)"}));
    EXPECT_EQ(sync_messages(capture, Level::Info), (std::vector<std::string>{"Got 8 check download entries", "Got 0 download entries"}));
    EXPECT_EQ(service.total_requests(), requests + 1);
    // One in total over both runs: the first run had no Maven jar on disk to compare, so it did
    // not ask for the digest.
    EXPECT_EQ(service.requests(std::string(FakeGame::kMavenJarPath) + ".sha1"), 1U);
    EXPECT_TRUE(fs::exists(natives / FakeGame::kNativeLibrary));
    EXPECT_TRUE(fs::exists(natives / "stray.dylib"));
}

TEST_F(SyncTest, ALoaderInstanceStoresTheGamesClientJarUnderItsOwnId) {
    // The loader library carries just a name and a base URL, so its path comes from the name:
    // net.example:loader:1.0 becomes net/example/loader/1.0/loader-1.0.jar below /maven/.
    service.publish("/maven/net/example/loader/1.0/loader-1.0.jar", "loader jar");
    const auto forge = service.publish("/forge/artifact-1.0.jar", "the loader's build of the artifact");
    const json loader = {{"id", "loader-1.0"},
                         {"inheritsFrom", game.id()},
                         {"mainClass", "net.example.Loader"},
                         {"libraries", {{{"name", "net.example:loader:1.0"}, {"url", service.url("/maven/")}}}}};
    // An extra library comes last and is taken whatever its rules say: its URL wins the artifact's path.
    const json extra = {{"auth_backend", {{"type", "offline"}}},
                        {"extra_forge_libs",
                         {{{"name", "com.example:artifact:1.0"},
                           {"rules", {{{"action", "allow"}, {"os", {{"name", "windows"}}}}}},
                           {"downloads", {{"artifact", {{"sha1", forge.sha1}, {"url", forge.url}}}}}}}}};
    const CompleteVersionMetadata metadata = publish({game.document, loader}, extra, "Loader");
    const shared::Status synced = sync(metadata);
    ASSERT_TRUE(synced.ok()) << synced.error().full_description();

    // The loader has no client download of its own; the parent's jar is saved under the child's
    // id, and no copy appears under the parent's.
    EXPECT_EQ(read_all(launcher() / "versions/loader-1.0/loader-1.0.jar"), "client jar of sync-1.0");
    EXPECT_FALSE(fs::exists(launcher() / "versions/sync-1.0/sync-1.0.jar"));
    EXPECT_EQ(read_all(launcher() / "libraries/net/example/loader/1.0/loader-1.0.jar"), "loader jar");
    EXPECT_EQ(read_all(launcher() / FakeGame::kArtifactJar), "the loader's build of the artifact");
    // Both libraries map to the same file, and the replaced URL is never contacted, so the file
    // cannot depend on which download ends last.
    EXPECT_EQ(service.requests("/libraries/com/example/artifact/1.0/artifact-1.0.jar"), 0U);
    // Unlike the client jar, the natives directory keeps the id of the root version.
    EXPECT_TRUE(fs::exists(launcher() / "natives/sync-1.0" / FakeGame::kNativeLibrary));
    EXPECT_FALSE(fs::exists(launcher() / "natives/loader-1.0"));
}

TEST_F(SyncTest, TheAgentIsCheckedUnlessTheInstancePrescribesMicrosoft) {
    // One instance per backend, with whether its synchronisation should fetch the authentication
    // agent; the name serves as both instance name and trace label.
    struct Case {
        const char* name;
        std::optional<json> extra;
        bool agent;
    };
    const std::vector<Case> cases{
        {"no-extra-metadata", std::nullopt, true},
        {"no-backend", json::object(), true},
        {"offline", json{{"auth_backend", {{"type", "offline"}}}}, true},
        {"telegram", json{{"auth_backend", {{"type", "telegram"}, {"auth_base_url", "https://bot.example"}}}}, true},
        {"elyby", json{{"auth_backend", {{"type", "elyby"}, {"client_id", "id"}, {"client_secret", "secret"}}}}, true},
        {"microsoft", json{{"auth_backend", {{"type", "microsoft"}}}}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // All cases share one launcher directory, so a jar left by the previous case would hide
        // whether this run fetches it; removing a file that is not there is no error.
        fs::remove(launcher() / FakeGame::kAgentJar);
        const std::size_t before = service.requests(FakeGame::kAgentPath);
        ASSERT_TRUE(sync(publish({game.document}, c.extra, c.name)).ok());
        EXPECT_EQ(fs::exists(launcher() / FakeGame::kAgentJar), c.agent);
        // Compared with the count before this case, since the service keeps counting across the
        // loop.
        EXPECT_EQ(service.requests(FakeGame::kAgentPath), before + (c.agent ? 1 : 0));
    }
}

TEST_F(SyncTest, AssetObjectsAreRecheckedOnlyWhenForced) {
    const CompleteVersionMetadata metadata = publish({game.document});
    ASSERT_TRUE(sync(metadata).ok());
    const auto& [hash, content] = *game.objects().begin();
    const fs::path object = assets() / "objects" / hash.substr(0, 2) / hash;
    // The file still exists but its content no longer matches its hash, which separates a check
    // for existence from a check of the digest.
    test_support::write_all(object, "damaged");

    ASSERT_TRUE(sync(metadata).ok());
    EXPECT_EQ(read_all(object), "damaged");
    ASSERT_TRUE(sync(metadata, true).ok());
    EXPECT_EQ(read_all(object), content);
    // One request from the first run and one from the forced run; the unforced run in between made
    // none.
    EXPECT_EQ(service.requests(FakeGame::object_path(hash)), 2U);
}

TEST_F(SyncTest, ObjectsComeFromTheResourcesBaseUsedAsGiven) {
    // The base already ends in a slash and another is added when the URL is joined, so the files
    // must be served under "/mirror//" for the requests to find them.
    for (const auto& [hash, content] : game.objects()) service.publish("/mirror//" + hash.substr(0, 2) + "/" + hash, content);
    const CompleteVersionMetadata metadata = publish({game.document}, json{{"resources_url_base", service.url("/mirror/")}});
    const shared::Status synced = sync(metadata);
    ASSERT_TRUE(synced.ok()) << synced.error().full_description();
    for (const auto& [hash, content] : game.objects()) {
        EXPECT_EQ(service.requests("/mirror//" + hash.substr(0, 2) + "/" + hash), 1U);
        // The default location must stay unused, even though it serves the same objects.
        EXPECT_EQ(service.requests(FakeGame::object_path(hash)), 0U);
    }
}

TEST_F(SyncTest, APublishedDigestWithATrailingLineBreakRefetchesTheJarEveryTime) {
    const std::string digest = sha1_of("maven jar of sync-1.0");
    // The digest is compared as served, so the extra line break makes it differ from any computed
    // hash and the jar never counts as up to date.
    service.publish(std::string(FakeGame::kMavenJarPath) + ".sha1", digest + "\n");
    const CompleteVersionMetadata metadata = publish({game.document});
    for (int run = 0; run < 2; ++run) ASSERT_TRUE(sync(metadata).ok());
    // The first run fetches because the jar is missing, the second because the comparison fails;
    // the mismatch does not fail the run itself.
    EXPECT_EQ(service.requests(FakeGame::kMavenJarPath), 2U);
    EXPECT_EQ(read_all(launcher() / FakeGame::kMavenJar), "maven jar of sync-1.0");
}

TEST_F(SyncTest, MissingRootDownloadsFailAtTheirStep) {
    json no_client = game.document;
    no_client.erase("downloads");
    const CompleteVersionMetadata without_client = publish({no_client}, std::nullopt, "NoClient");
    // Taken after publish, whose own requests for the metadata must not count.
    const std::size_t requests = service.total_requests();
    const shared::Status no_download = sync(without_client);
    ASSERT_FALSE(no_download.ok());
    EXPECT_TRUE(no_download.error().is(VersionMetadataError::MissingClientDownload));
    EXPECT_EQ(service.total_requests(), requests);  // before any network access

    // The asset index is needed only after the include rules, whose delete pass has run by then.
    json no_index = game.document;
    no_index.erase("assetIndex");
    // This rule lists no objects, so any file found in "config" is a stray for the delete pass.
    const CompleteVersionMetadata without_index = publish({no_index}, json{{"include", {{{"path", "config"}}}}}, "NoIndex");
    fs::create_directories(instance("NoIndex") / "config");
    test_support::write_all(instance("NoIndex") / "config/stray.txt", "x");
    const shared::Status no_asset_index = sync(without_index);
    ASSERT_FALSE(no_asset_index.ok());
    EXPECT_TRUE(no_asset_index.error().is(VersionMetadataError::MissingAssetIndex));
    EXPECT_EQ(no_asset_index.error().full_description(), "Missing asset index");
    // The file is gone although the run failed, which proves that the delete pass came before the
    // asset index was needed.
    EXPECT_FALSE(fs::exists(instance("NoIndex") / "config/stray.txt"));
}

TEST_F(SyncTest, WrongBytesFailTheBatchAndNoMarkerIsWritten) {
    const CompleteVersionMetadata metadata = publish({game.document}, options_rule());
    const auto& [hash, content] = *game.objects().begin();
    // Replaces the served body only; the metadata still names the original hash, so the download
    // arrives complete but does not match.
    service.publish(FakeGame::object_path(hash), "not the object");

    const shared::Status synced = sync(metadata);
    ASSERT_FALSE(synced.ok());
    EXPECT_FALSE(fs::exists(assets() / "objects" / hash.substr(0, 2) / hash));
    // The marker stands for a whole successful batch, so one bad object withholds it even though
    // the options file itself is served correctly.
    EXPECT_FALSE(fs::exists(instance() / "config" / kDownloadCompleteMarker));

    // With the right bytes served again, the same metadata succeeds, so the failed run left
    // nothing behind that blocks a later one.
    service.publish(FakeGame::object_path(hash), content);
    ASSERT_TRUE(sync(metadata).ok());
    EXPECT_TRUE(fs::exists(instance() / "config" / kDownloadCompleteMarker));
    EXPECT_EQ(read_all(instance() / "config/options.txt"), "options");
}

// A size its document declares past the limit of the file's kind never lifts that limit: each
// such download, served as a body that never ends, fails at its head before a temporary file
// exists, once, as a body past its limit (not a timeout tried again).
struct DeclaredPastTheLimit {
    const char* name;
    // Points at the size field to overwrite; the library indexes used below depend on the order of
    // the libraries in the game's document.
    json::json_pointer size;  // in the game's document
    std::string path;         // served
    fs::path target;          // below the launcher directory
    std::uint64_t kind_limit;
};

// Found by the test framework through the type's namespace; without it a failing case would print
// the struct as raw bytes.
void PrintTo(const DeclaredPastTheLimit& c, std::ostream* out) { *out << c.name; }

class SyncDeclaredSizeTest : public SyncTest, public ::testing::WithParamInterface<DeclaredPastTheLimit> {};

TEST_P(SyncDeclaredSizeTest, ADeclaredSizePastTheLimitOfItsKindFailsAtTheHead) {
    const DeclaredPastTheLimit& c = GetParam();
    json document = game.document;
    // Ten to the eighteenth, which still fits a signed 64-bit integer, so the value survives the
    // trip through JSON exactly.
    constexpr std::uint64_t kDeclared = 1'000'000'000'000'000'000;
    document[c.size] = kDeclared;
    // Serving an endless body means a run that trusted the declared size would not finish
    // normally, so the failure has to come from the head.
    service.publish_endless(c.path);
    const CompleteVersionMetadata metadata = publish({document});

    const shared::Status synced = sync(metadata);
    ASSERT_FALSE(synced.ok());
    EXPECT_TRUE(synced.error().is(shared::http::BodyLimitError::TooLarge)) << synced.error().full_description();
    // Checks both numbers in the message, so the limit applied must be that of this file's kind
    // and not merely some limit.
    EXPECT_NE(synced.error().full_description().find(fmt::format("declared size of {} bytes is larger than its limit of {} bytes", kDeclared,
                                                                 c.kind_limit)),
              std::string::npos)
        << synced.error().full_description();
    // The suffix is appended to the full name, as in sync-1.0.jar.tmp, and does not replace the
    // extension.
    EXPECT_FALSE(fs::exists(launcher() / (c.target.string() + ".tmp")));
    EXPECT_FALSE(fs::exists(launcher() / c.target));
    // Exactly one request shows that this failure is final and not retried.
    EXPECT_EQ(service.requests(c.path), 1U);
}

// The three jars share the general file limit, while the asset index has a limit of its own; each
// row ties a size field to the served path and the file it would produce.
INSTANTIATE_TEST_SUITE_P(
    EveryDeclaredSize, SyncDeclaredSizeTest,
    ::testing::Values(
        DeclaredPastTheLimit{"client jar", json::json_pointer("/downloads/client/size"), "/files/sync-1.0/client.jar", "versions/sync-1.0/sync-1.0.jar",
                             shared::http::kFileLimit.bytes},
        DeclaredPastTheLimit{"library", json::json_pointer("/libraries/0/downloads/artifact/size"), "/libraries/com/example/artifact/1.0/artifact-1.0.jar",
                             test_support::FakeGame::kArtifactJar, shared::http::kFileLimit.bytes},
        DeclaredPastTheLimit{"natives", json::json_pointer("/libraries/2/downloads/classifiers/natives-osx/size"),
                             "/libraries/natives-lib-1.0-natives-osx.jar", test_support::FakeGame::kNativesJar, shared::http::kFileLimit.bytes},
        DeclaredPastTheLimit{"asset index", json::json_pointer("/assetIndex/size"), "/files/indexes/sync-1.0.json", "assets/indexes/sync-1.0.json",
                             shared::http::kAssetIndexLimit.bytes}),
    [](const ::testing::TestParamInfo<DeclaredPastTheLimit>& param) {
        std::string name = param.param.name;
        // Names of parameterised tests may not contain spaces, so "client jar" becomes
        // "clientjar"; the results must stay distinct from each other.
        std::erase(name, ' ');
        return name;
    });

TEST_F(SyncTest, ANativeDownloadWithoutAUrlMakesNoPath) {
    json document = game.document;
    // The file name of a native download is taken from its URL, so an empty URL leaves nothing to
    // build a path from.
    document["libraries"][2]["downloads"]["classifiers"]["natives-osx"]["url"] = "";
    const CompleteVersionMetadata metadata = publish({document});
    const std::size_t requests = service.total_requests();
    const shared::Status synced = sync(metadata);
    ASSERT_FALSE(synced.ok());
    EXPECT_TRUE(synced.error().full_description().starts_with("Invalid native file name in \"\" of library \"com.example:natives-lib:1.0\""))
        << synced.error().full_description();
    // Unchanged, so the bad name is found before the run requests anything.
    EXPECT_EQ(service.total_requests(), requests);
}

TEST_F(SyncTest, CancellingDuringTheDownloadsWritesNoMarker) {
    const CompleteVersionMetadata metadata = publish({game.document}, options_rule());
    // The held reply keeps the run inside its downloads until the stop request arrives; without it
    // the run could finish first.
    service.hold_next_request("/files/options.txt");

    std::stop_source stop;
    std::optional<shared::Status> result;
    // The run blocks until it ends, so it needs its own thread while the test waits for the
    // request and then stops it.
    std::thread worker([&] {
        LangBar bar;
        result = sync(metadata, bar, false, stop.get_token());
    });
    // Stopping only after the request has arrived makes sure the cancellation hits the download
    // phase and not an earlier step.
    ASSERT_TRUE(test_support::eventually([&] { return service.requests("/files/options.txt") == 1; }));
    stop.request_stop();
    // The result is a plain optional written by the worker, so it may be read only after the join.
    worker.join();
    // Released after the join, so the run ended through the stop request and not because the held
    // reply came in.
    service.release_held_requests();
    ASSERT_FALSE(result->ok());
    EXPECT_TRUE(result->error().is(shared::runtime::RuntimeError::Cancelled));
    EXPECT_FALSE(fs::exists(instance() / "config" / kDownloadCompleteMarker));

    ASSERT_TRUE(sync(metadata).ok());  // the next run picks up where the disk stands
    EXPECT_TRUE(fs::exists(instance() / "config" / kDownloadCompleteMarker));
}

}  // namespace
}  // namespace launcher::version
