/*
 * Checks that the vanilla generator downloads a game document, keeps the served bytes on disk and
 * uses them again on later runs. Each test takes a version entry from a fake official service,
 * generates into a temporary launcher directory and compares the stored file, the request count
 * and the returned metadata. Local copies are reused only while they match the entry; failed
 * downloads must leave no file.
 */
#include <gtest/gtest.h>

#include <memory>

#include "adaptive_download/errors.hpp"
#include "loader_generator/vanilla.hpp"
#include "logs/logs.hpp"
#include "runtime/runtime.hpp"
#include "support/fake_official_service.hpp"
#include "support/log_lines.hpp"
#include "support/temp_dir.hpp"
#include "utils/connect_error.hpp"

namespace shared::loader_generator {
namespace {

namespace fs = std::filesystem;
using test_support::read_all;

class VanillaGeneratorTest : public ::testing::Test {
protected:
    Result<GeneratorResult> generate(const version::VersionInfo& game_version) {
        // Held through the base class, so the tests go through the interface that the loaders
        // share.
        const std::unique_ptr<VersionGenerator> generator = std::make_unique<VanillaGenerator>("My world", game_version);
        return generator->generate(launcher_dir_.path(), runtime_.context());
    }
    fs::path document_file(const std::string& id) const { return launcher_dir_ / "versions" / id / (id + ".json"); }

    // A pointer, so that a test can shut the server down halfway. It is declared before official_,
    // which is built from the server it points to.
    std::unique_ptr<test_support::TestServer> server_ = std::make_unique<test_support::TestServer>();
    test_support::FakeOfficialService official_{*server_};
    test_support::TempDir launcher_dir_;
    runtime::Runtime runtime_{"vanilla-test"};
};

TEST_F(VanillaGeneratorTest, DownloadsTheGameDocumentOnceAndWorksOfflineAfterwards) {
    const version::VersionInfo entry = official_.entry("1.20.1");
    logs::LogCapture log;
    const auto first = generate(entry);
    ASSERT_TRUE(first.ok()) << first.error().full_description();
    ASSERT_EQ(first->metadata.size(), 1U);
    EXPECT_EQ(first->metadata[0].id, "1.20.1");
    EXPECT_EQ(first->metadata[0].java_version->major_version, 17U);
    // The vanilla document is stored as received, unlike a loader's document, which is parsed and
    // rewritten.
    EXPECT_EQ(read_all(document_file("1.20.1")), official_.document_bytes("1.20.1"));  // kept as served
    EXPECT_EQ(server_->count(official_.document_path("1.20.1")), 1U);

    EXPECT_EQ(test_support::log_lines(log, "shared::loader_generator::vanilla", logs::Level::Info), (std::vector<std::string>{"Generating vanilla version \"My world\", minecraft version 1.20.1",
                                               "Downloading version metadata", "Vanilla version \"My world\" generated"}));

    server_.reset();  // the official service goes away
    // The entry was copied out before the server went away, so this run needs only that copy and
    // the file on disk.
    const auto second = generate(entry);
    ASSERT_TRUE(second.ok()) << second.error().full_description();
    EXPECT_EQ(second->metadata, first->metadata);
}

TEST_F(VanillaGeneratorTest, AnEditedDocumentIsFetchedAgain) {
    const version::VersionInfo entry = official_.entry("1.21.1");
    ASSERT_TRUE(generate(entry).ok());
    // The edited file is still valid JSON with the right id, so only a check of its content can
    // tell it from the served one.
    test_support::write_all(document_file("1.21.1"), R"({"id":"1.21.1","libraries":[],"mainClass":"Edited"})");
    const auto again = generate(entry);
    ASSERT_TRUE(again.ok()) << again.error().full_description();
    EXPECT_EQ(again->metadata[0].main_class, "net.minecraft.client.main.Main");
    EXPECT_EQ(read_all(document_file("1.21.1")), official_.document_bytes("1.21.1"));
    // One request for the first run and one to replace the edited file.
    EXPECT_EQ(server_->count(official_.document_path("1.21.1")), 2U);
}

TEST_F(VanillaGeneratorTest, FailuresLeaveNoDocument) {
    version::VersionInfo wrong_digest = official_.entry("1.20.4");
    // Forty digits is the length of a SHA-1 in hex, so the download fails as a mismatch and not as
    // a malformed digest.
    wrong_digest.sha1 = std::string(40, '0');
    const auto mismatch = generate(wrong_digest);
    ASSERT_FALSE(mismatch.ok());
    EXPECT_TRUE(mismatch.error().is(adaptive_download::AdaptiveDownloadError::HashMismatch)) << mismatch.error().full_description();
    EXPECT_FALSE(fs::exists(document_file("1.20.4")));

    version::VersionInfo offline = official_.entry("1.21");
    // The digest stays correct here, so the connection is the only thing that can fail.
    offline.url = test_support::offline_url("/1.21.json");
    const auto unreachable = generate(offline);
    ASSERT_FALSE(unreachable.ok());
    EXPECT_TRUE(utils::is_connect_error(unreachable.error())) << unreachable.error().full_description();
    EXPECT_FALSE(fs::exists(document_file("1.21")));
}

}  // namespace
}  // namespace shared::loader_generator
