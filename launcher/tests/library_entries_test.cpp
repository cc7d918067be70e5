/*
 * Checks how library descriptions turn into check entries, each with a URL, a path under the
 * libraries directory and an optional SHA-1. The fixture combines a temporary directory, a fake
 * HTTP service and a runtime, and the tests vary what the library states, what lies on disk and
 * what the service answers. A published hash is requested when a repository library has no digest
 * of its own and its jar is already on disk. The request tests cover a 404, which leaves the entry
 * without a digest, other failures, which end the call, and the limit of twenty requests at a
 * time.
 */
#include "version/library_entries.hpp"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "logs/logs.hpp"
#include "runtime/cancelled.hpp"
#include "support/fake_launcher_service.hpp"
#include "support/temp_dir.hpp"
#include "version/read_helpers.hpp"

namespace launcher::version {
namespace {

namespace fs = std::filesystem;
using shared::files::CheckEntry;
using shared::logs::Level;
using shared::logs::LogCapture;
using shared::version::Library;
using test_support::FakeLauncherService;
using test_support::sha1_of;

// Forty hex digits, the length of a SHA-1 in text. It is passed through and compared as a string,
// so it need not match any content.
constexpr std::string_view kDigest = "0123456789abcdef0123456789abcdef01234567";

// Going through JSON text puts each case through the Library parser instead of filling the fields
// by hand.
Library library(const nlohmann::json& json) { return test_support::parse<Library>(json.dump()); }

// Writes one line per entry in list order, so a single comparison covers count, order, URL, path
// and digest. Paths are made relative to dir because the temporary directory differs from run to
// run.
std::string describe(const std::vector<CheckEntry>& entries, const fs::path& dir) {
    std::string text;
    for (const CheckEntry& entry : entries) {
        text += entry.url + " -> " + entry.path.lexically_relative(dir).string() + " " + entry.sha1.value_or("<none>") + "\n";
    }
    return text;
}

// GoogleTest constructs a new fixture for each test, so files on disk, published answers and
// request counts do not carry over from one test to another.
struct LibraryEntriesTest : ::testing::Test {
    test_support::TempDir libraries;
    FakeLauncherService service;
    shared::runtime::Runtime runtime{"library-entries-test"};

    // The system is fixed to "osx", which makes the choice of natives independent of the machine
    // running the tests.
    shared::Result<std::vector<CheckEntry>> entries(const std::vector<Library>& list) {
        return get_libraries_entries(libraries.path(), list, "osx", runtime.context());
    }
    // Places a jar at its Maven path below the libraries directory, creating the group, artifact
    // and version directories first. Whether this was called for a library decides if its hash may
    // be requested.
    void put(const std::string& relative, std::string_view content) {
        fs::create_directories((libraries / relative).parent_path());
        test_support::write_all(libraries / relative, content);
    }
};

TEST_F(LibraryEntriesTest, EachShapeOfLibraryGivesItsEntries) {
    struct Case {
        const char* name;
        nlohmann::json library;
        std::string expected;  // url -> path digest, one line per entry
    };
    // This is a map from classifier to download. A case gets the natives jar only if its "osx"
    // value names a key of this map, so "natives-macos" finds nothing and gives no entry, without
    // an error.
    const nlohmann::json natives_download = {{"natives-osx", {{"sha1", kDigest}, {"url", "https://host/n/natives-osx.jar"}}}};
    const std::vector<Case> cases{
        {"artifact",
         {{"name", "g.h:a:1"}, {"downloads", {{"artifact", {{"sha1", kDigest}, {"url", "https://host/a.jar"}}}}}},
         "https://host/a.jar -> g/h/a/1/a-1.jar " + std::string(kDigest) + "\n"},
        {"repository with a trailing slash, own digest",
         {{"name", "g:a:1"}, {"url", "https://repo/maven/"}, {"sha1", kDigest}},
         "https://repo/maven/g/a/1/a-1.jar -> g/a/1/a-1.jar " + std::string(kDigest) + "\n"},
        {"repository without a trailing slash",
         {{"name", "g:a:1:natives-osx"}, {"url", "https://repo/maven"}},
         "https://repo/maven/g/a/1/a-1-natives-osx.jar -> g/a/1/a-1-natives-osx.jar <none>\n"},
        {"natives only",
         {{"name", "g:n:2"}, {"natives", {{"osx", "natives-osx"}}}, {"downloads", {{"classifiers", natives_download}}}},
         "https://host/n/natives-osx.jar -> g/n/2/natives-osx/natives-osx.jar " + std::string(kDigest) + "\n"},
        {"jar and natives",
         {{"name", "g:n:2"},
          {"natives", {{"osx", "natives-osx"}}},
          {"downloads", {{"artifact", {{"sha1", kDigest}, {"url", "https://host/n.jar"}}}, {"classifiers", natives_download}}}},
         "https://host/n.jar -> g/n/2/n-2.jar " + std::string(kDigest) + "\nhttps://host/n/natives-osx.jar -> g/n/2/natives-osx/natives-osx.jar " +
             std::string(kDigest) + "\n"},
        {"no osx key", {{"name", "g:n:2"}, {"natives", {{"linux", "natives-osx"}}}, {"downloads", {{"classifiers", natives_download}}}}, ""},
        {"classifier not offered",
         {{"name", "g:n:2"}, {"natives", {{"osx", "natives-macos"}}}, {"downloads", {{"classifiers", natives_download}}}},
         ""},
        {"no classifiers", {{"name", "g:n:2"}, {"natives", {{"osx", "natives-osx"}}}, {"downloads", nlohmann::json::object()}}, ""},
    };
    for (const Case& c : cases) {
        // Each library is passed in a list by itself, so entries of one case cannot hide a missing
        // entry in another.
        const auto made = entries({library(c.library)});
        ASSERT_TRUE(made.ok()) << c.name << ": " << made.error().full_description();
        EXPECT_EQ(describe(*made, libraries.path()), c.expected) << c.name;
    }
    EXPECT_EQ(service.total_requests(), 0U);
}

// Five libraries cover the ways a digest is found or left out: a published hash, one with a line
// end, a 404, a jar not on disk, and an artifact download that brings its own digest. The results
// are read by index, so the order of the list matters.
TEST_F(LibraryEntriesTest, AJarOnDiskWithoutADigestTakesThePublishedOne) {
    const std::string published = sha1_of("jar bytes");
    service.publish("/maven/g/found/1/found-1.jar.sha1", published);
    // The line end is part of the body and is expected back in the digest, which is neither
    // trimmed nor checked for length.
    service.publish("/maven/g/line/1/line-1.jar.sha1", published + "\n");
    service.fail("/maven/g/gone/1/gone-1.jar.sha1", 404);
    const std::string maven = service.url("/maven");
    std::vector<Library> list;
    for (const char* artifact : {"found", "line", "gone", "missing"}) {
        list.push_back(library({{"name", std::string("g:") + artifact + ":1"}, {"url", maven}}));
        // Leaving out "missing" is what separates it from the others: its library description has
        // the same shape, but no jar lies on disk.
        if (std::string_view(artifact) != "missing") put(std::string("g/") + artifact + "/1/" + artifact + "-1.jar", "jar bytes");
    }
    // A jar with an artifact download is never asked about, whether or not it is there.
    list.push_back(library({{"name", "g:artifact:1"}, {"downloads", {{"artifact", {{"sha1", kDigest}, {"url", service.url("/a.jar")}}}}}}));
    put("g/artifact/1/artifact-1.jar", "jar bytes");

    LogCapture capture;
    const auto made = entries(list);
    ASSERT_TRUE(made.ok()) << made.error().full_description();
    ASSERT_EQ(made->size(), 5U);
    // Entries come in the order of the list: found, line, gone, missing, artifact.
    EXPECT_EQ((*made)[0].sha1, published);
    EXPECT_EQ((*made)[1].sha1, published + "\n");  // the body unchanged
    EXPECT_EQ((*made)[2].sha1, std::nullopt);
    EXPECT_EQ((*made)[3].sha1, std::nullopt);  // missing: fetched without a digest, never asked about
    EXPECT_EQ((*made)[3].url, maven + "/g/missing/1/missing-1.jar");
    EXPECT_EQ((*made)[4].sha1, kDigest);
    // The three requests are for found, line and gone. The other two libraries add none.
    EXPECT_EQ(service.total_requests(), 3U);
    EXPECT_EQ(service.requests("/maven/g/missing/1/missing-1.jar.sha1"), 0U);
    // A 404 means that the repository publishes no hash, so it is logged as a warning and the
    // entry is kept without a digest.
    EXPECT_EQ(capture.messages(Level::Warn),
              std::vector<std::string>{"SHA1 hash not found: \"" + maven + "/g/gone/1/gone-1.jar.sha1\""});
}

// The jar must be on disk, since otherwise no hash would be requested and none of these failures
// could occur. A server error, an unreadable body and a refused connection each fail the whole
// call instead of yielding an entry without a digest.
TEST_F(LibraryEntriesTest, AFailedHashRequestOtherThan404EndsTheCall) {
    put("g/a/1/a-1.jar", "jar bytes");
    const Library in_repository = library({{"name", "g:a:1"}, {"url", service.url("/maven/")}});
    service.fail("/maven/g/a/1/a-1.jar.sha1", 500);
    const auto failed = entries({in_repository});
    ASSERT_FALSE(failed.ok());
    // The status stays reachable through the error chain, so a caller can tell a server's answer
    // from a failed connection.
    EXPECT_EQ(failed.error().find_http()->status, 500);

    // The bytes 0xff and 0xfe never occur in valid UTF-8, so this body cannot be read as text.
    service.publish("/maven/g/a/1/a-1.jar.sha1", "\xff\xfe not text");
    EXPECT_FALSE(entries({in_repository}).ok());

    const Library offline = library({{"name", "g:a:1"}, {"url", test_support::offline_url("/maven/")}});
    const auto unreachable = entries({offline});
    ASSERT_FALSE(unreachable.ok());
    EXPECT_EQ(unreachable.error().find_http()->kind, shared::HttpErrorKind::Connect);
}

// Both sides of the limit are tested. Holding the responses until twenty requests are open shows
// that the call reaches that number, and the recorded peak shows that it does not go beyond it.
TEST_F(LibraryEntriesTest, AtMostTwentyHashRequestsAreInFlight) {
    service.hold_responses_until_peak(20);
    service.set_response_delay(std::chrono::milliseconds(100));  // room for a wrong 21st
    std::vector<Library> list;
    // With 45 libraries there is work left after two full rounds of twenty, so a further request
    // is waiting whenever a place becomes free. Each jar has its own content and hash, which makes
    // a mixed-up result visible.
    for (int i = 0; i < 45; ++i) {
        const std::string artifact = "lib" + std::to_string(i);
        service.publish("/maven/g/" + artifact + "/1/" + artifact + "-1.jar.sha1", sha1_of(artifact));
        list.push_back(library({{"name", "g:" + artifact + ":1"}, {"url", service.url("/maven/")}}));
        put("g/" + artifact + "/1/" + artifact + "-1.jar", artifact);
    }
    const auto made = entries(list);
    ASSERT_TRUE(made.ok()) << made.error().full_description();
    EXPECT_EQ(service.total_requests(), 45U);
    EXPECT_EQ(service.peak_in_flight(), 20);
    // Responses may finish in any order, yet each digest has to land on the entry of its own
    // library.
    for (std::size_t i = 0; i < made->size(); ++i) EXPECT_EQ((*made)[i].sha1, sha1_of("lib" + std::to_string(i)));

    // Cancelled while requests wait: the call stops at once.
    std::stop_source stop;
    // The stop is requested before the call begins, so the result is Cancelled whatever the
    // service would answer.
    stop.request_stop();
    const auto cancelled = get_libraries_entries(libraries.path(), list, "osx", runtime.context(stop.get_token()));
    ASSERT_FALSE(cancelled.ok());
    EXPECT_TRUE(cancelled.error().is(shared::runtime::RuntimeError::Cancelled));
}

// An empty URL is not an error: the library is skipped with an Info record, and the call succeeds
// with an empty list. A malformed name is treated differently and fails the whole call, even
// beside a library that would merely be skipped.
TEST_F(LibraryEntriesTest, AnEntryWithoutAUrlIsDroppedEvenWhenItsJarExists) {
    put("g/a/1/a-1.jar", "jar bytes");
    const Library without_url = library({{"name", "g:a:1"}, {"downloads", {{"artifact", {{"sha1", kDigest}, {"url", ""}}}}}});
    {
        LogCapture capture;
        const auto dropped = entries({without_url});
        ASSERT_TRUE(dropped.ok());
        EXPECT_TRUE(dropped->empty());
        EXPECT_EQ(capture.messages(Level::Info),
                  std::vector<std::string>{"Skipping library with no URL: \"" + (libraries / "g/a/1/a-1.jar").string() + "\""});
    }
    // A name without a version makes no path: the list cannot be built.
    EXPECT_FALSE(entries({without_url, library({{"name", "g:bad"}, {"url", "https://repo/"}})}).ok());
}

}  // namespace
}  // namespace launcher::version
