/*
 * Fetches version manifests and version documents over HTTP from a test server and checks both the
 * values read and the kind of error given. Each test registers its replies on the server first,
 * then passes the server's address and the runtime's context to the fetch functions. The failure
 * test sends each bad address through errors_of, so both fetchers are held to the same error
 * classes.
 */
#include <gtest/gtest.h>

#include "runtime/runtime.hpp"
#include "support/test_server.hpp"
#include "utils/connect_error.hpp"
#include "version/version_manifest.hpp"
#include "version/version_metadata.hpp"

namespace shared::version {
namespace {

// GoogleTest builds a new fixture for each test, so replies registered in one are not seen by the
// other.
class FetchTest : public ::testing::Test {
protected:
    // The errors of fetching `url` as a manifest and as a version document; both must fail.
    std::vector<Error> errors_of(const std::string& url) {
        std::vector<Error> errors;
        auto manifest = VersionManifest::fetch(url, runtime_.context());
        auto document = VersionMetadata::fetch(url, runtime_.context());
        // An EXPECT and not an ASSERT, because a fatal assertion returns without a value and
        // cannot be used in a function that returns a vector.
        EXPECT_FALSE(manifest.ok() || document.ok()) << url;
        // Only a failed result has an error to take, so the list is shorter than two when a fetch
        // succeeds.
        if (!manifest.ok()) errors.push_back(manifest.error());
        if (!document.ok()) errors.push_back(document.error());
        return errors;
    }

    test_support::TestServer server_;
    // Declared after server_ and so destroyed before it: the server outlives the runtime that
    // talks to it.
    runtime::Runtime runtime_{"fetch-test"};
};

TEST_F(FetchTest, ManifestAndDocumentReadFromTheBody) {
    server_.body("/data/version_manifest.json", R"({"versions":[{"id":"survival","url":"u","sha1":"s","time":"t"}]})", "application/json");
    server_.body("/1.20.1.json", R"({"id":"1.20.1","libraries":[],"mainClass":"M"})", "application/json");
    const auto manifest = VersionManifest::fetch(server_.url("/data/version_manifest.json"), runtime_.context());
    ASSERT_TRUE(manifest.ok()) << manifest.error().full_description();
    EXPECT_EQ(manifest->versions.at(0).get_name(), "survival");
    const auto document = VersionMetadata::fetch(server_.url("/1.20.1.json"), runtime_.context());
    ASSERT_TRUE(document.ok()) << document.error().full_description();
    EXPECT_EQ(document->id, "1.20.1");
}

TEST_F(FetchTest, FailuresAreTheClientsClassifiedErrors) {
    server_.status("/missing.json", 404);
    server_.body("/page.html", "<html>not json</html>", "text/html");
    // Valid JSON that fits neither type: the manifest entry has only an id, and the top level
    // lacks the fields of a version document.
    server_.body("/wrong.json", R"({"versions":[{"id":"a"}]})", "application/json");
    for (const Error& error : errors_of(server_.url("/missing.json"))) {
        ASSERT_NE(error.find_http(), nullptr) << error.full_description();
        EXPECT_EQ(error.find_http()->kind, HttpErrorKind::Status);
        EXPECT_EQ(error.find_http()->status, 404);
    }
    for (const char* path : {"/page.html", "/wrong.json"}) {
        for (const Error& error : errors_of(server_.url(path))) {
            ASSERT_NE(error.find_http(), nullptr) << error.full_description();
            EXPECT_EQ(error.find_http()->kind, HttpErrorKind::Decode);
            ASSERT_NE(error.cause(), nullptr);
            EXPECT_NE(error.cause()->message().find(" at line 1 column "), std::string::npos) << error.full_description();
        }
    }
    for (const Error& error : errors_of(test_support::offline_url("/data/version_manifest.json"))) {
        EXPECT_TRUE(utils::is_connect_error(error)) << error.full_description();
    }
}

}  // namespace
}  // namespace shared::version
