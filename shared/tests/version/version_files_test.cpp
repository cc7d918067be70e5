/*
 * Checks how version documents get to disk and back: the path chosen for an id, the local read,
 * the download when the digest differs, and saving. The tests run against a temporary directory
 * and a local server whose request counter shows whether a call used the network. `published` sets
 * what the server offers and `store` sets what is already on disk; `read_or_download` then has to
 * choose between the two. Failures are checked twice, by the error returned and by what is left in
 * the directory.
 */
#include <gtest/gtest.h>

#include "adaptive_download/errors.hpp"
#include "runtime/runtime.hpp"
#include "support/sha1_of.hpp"
#include "support/temp_dir.hpp"
#include "support/test_server.hpp"
#include "version/extra_version_metadata.hpp"
#include "version/version_metadata.hpp"

namespace shared::version {
namespace {

namespace fs = std::filesystem;
using test_support::read_all;
using test_support::sha1_of;
using test_support::write_all;

// The two documents differ only by `type`, a key the record does not keep. They read into the same
// values but have different digests, so a test can tell from the bytes on disk which one was
// stored.
constexpr std::string_view kDocument = R"({"id":"1.20.1","libraries":[],"mainClass":"net.minecraft.client.main.Main"})";
constexpr std::string_view kNewerDocument = R"({"id":"1.20.1","libraries":[],"mainClass":"net.minecraft.client.main.Main","type":"x"})";

std::string upper(std::string text) {
    // The cast to unsigned char is needed because `std::toupper` is undefined for a negative
    // value, which a plain char may hold.
    for (char& c : text) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return text;
}

// GoogleTest builds a new fixture object for each test, so request counts start at zero and no
// stored document carries over.
class VersionFilesTest : public ::testing::Test {
protected:
    fs::path versions() const { return dir_ / "versions"; }
    fs::path document_file() const { return versions() / "1.20.1" / "1.20.1.json"; }

    // Serves `body` and returns the entry announcing it. Without `sha1` the digest is that of the
    // body; passing one makes the announcement and the served bytes disagree, which the tests for
    // skipped and garbled downloads rely on.
    MetadataInfo published(std::string_view body, std::string sha1 = "") {
        server_.body("/v1/1.20.1.json", std::string(body), "application/json");
        return MetadataInfo{"1.20.1", server_.url("/v1/1.20.1.json"), sha1.empty() ? sha1_of(body) : sha1};
    }
    // Puts content on disk without going through the code under test, so it can be outdated,
    // edited or unreadable.
    void store(std::string_view content) {
        fs::create_directories(document_file().parent_path());
        write_all(document_file(), content);
    }
    Result<VersionMetadata> read_or_download(const MetadataInfo& info) {
        return VersionMetadata::read_or_download(info, versions(), runtime_.context());
    }

    // Members are destroyed in reverse order: the runtime goes first, then the server, and the
    // directory they may still be using goes last.
    test_support::TempDir dir_;
    test_support::TestServer server_;
    runtime::Runtime runtime_{"version-files-test"};
};

TEST_F(VersionFilesTest, CheckEntryNamesTheDocumentFileAndCreatesItsDirectory) {
    // `ABC` is no real digest; the entry must carry it through unchanged, because checking it is
    // not this step's job.
    const MetadataInfo info{"1.20.1", "https://meta.example/1.20.1.json", "ABC"};
    const auto entry = VersionMetadata::get_check_entry(info, versions());
    ASSERT_TRUE(entry.ok()) << entry.error().full_description();
    EXPECT_EQ(entry->url, info.url);
    EXPECT_EQ(entry->path, document_file());
    EXPECT_EQ(entry->sha1, "ABC");
    EXPECT_TRUE(fs::is_directory(versions() / "1.20.1"));
    EXPECT_FALSE(fs::exists(document_file()));
}

// An id becomes both a directory and a file name, so `../escape` would land beside `versions` and
// `a/b` one level too deep. All three entry points must refuse such ids.
TEST_F(VersionFilesTest, IdsThatAreNotOnePathComponentAreRefusedBeforeAnyWork) {
    for (std::string_view id : {"..", ".", "", "../escape", "a/b"}) {
        const MetadataInfo info{std::string(id), server_.url("/v1/x.json"), "aa"};
        const auto entry = VersionMetadata::get_check_entry(info, versions());
        ASSERT_FALSE(entry.ok()) << id;
        // The refused id has to appear in quotes in the description, which keeps even an empty one
        // visible.
        EXPECT_NE(entry.error().full_description().find("\"" + std::string(id) + "\""), std::string::npos) << entry.error().full_description();
        EXPECT_FALSE(read_or_download(info).ok());
        EXPECT_FALSE(VersionMetadata::read_local(id, versions(), runtime_.context()).ok());
    }
    // These checks cover the whole loop: no refused id may have caused a request or left a
    // directory behind.
    EXPECT_EQ(server_.total(), 0U);
    EXPECT_FALSE(fs::exists(dir_ / "escape"));
    EXPECT_FALSE(fs::exists(versions() / "a"));
}

TEST_F(VersionFilesTest, ReadLocalFailures) {
    const auto missing = VersionMetadata::read_local("1.20.1", versions(), runtime_.context());
    ASSERT_FALSE(missing.ok());
    EXPECT_EQ(missing.error().system_code(), std::make_error_code(std::errc::no_such_file_or_directory));
    // Even a failed read creates the version's directory, just as building the check entry does.
    EXPECT_TRUE(fs::is_directory(versions() / "1.20.1"));

    store(std::string(kDocument) + "\n{}");
    EXPECT_EQ(VersionMetadata::read_local("1.20.1", versions(), runtime_.context()).error().message(), "trailing characters at line 2 column 1");

    // Invalid UTF-8 is reported for the file as a whole, without a position, unlike the error
    // `from_bytes` gives for such bytes.
    store("{\"id\":\"\xFF\"}");
    EXPECT_EQ(VersionMetadata::read_local("1.20.1", versions(), runtime_.context()).error().message(), "stream did not contain valid UTF-8");
}

TEST_F(VersionFilesTest, MatchingFileIsReadWithoutARequest) {
    // The digest is that of the stored document while the server offers other bytes. A needless
    // download would therefore raise the request count and fail the digest check.
    const MetadataInfo info = published(kNewerDocument, sha1_of(kDocument));
    store(kDocument);
    const auto document = read_or_download(info);
    ASSERT_TRUE(document.ok()) << document.error().full_description();
    EXPECT_EQ(document->main_class, "net.minecraft.client.main.Main");
    EXPECT_EQ(server_.total(), 0U);
}

TEST_F(VersionFilesTest, MissingOrDifferentFileIsDownloadedOnEveryCall) {
    const MetadataInfo info = published(kNewerDocument);
    ASSERT_TRUE(read_or_download(info).ok());
    EXPECT_EQ(read_all(document_file()), kNewerDocument);
    ASSERT_TRUE(read_or_download(info).ok());
    // Still one request after two calls: the second found the digest of the file equal to the
    // published one.
    EXPECT_EQ(server_.total(), 1U);

    store(R"({"id":"1.20.1","libraries":[],"mainClass":"edited.by.Hand"})");
    const auto repaired = read_or_download(info);
    ASSERT_TRUE(repaired.ok());
    EXPECT_EQ(repaired->main_class, "net.minecraft.client.main.Main");
    EXPECT_EQ(server_.total(), 2U);

    // Digests compare as text: an upper-case published digest never matches the file's.
    const MetadataInfo shouting{info.id, info.url, upper(info.sha1)};
    // Both calls succeed, so the check after a download accepts the upper-case digest; only the
    // check of the existing file does not. Each call therefore costs a request, taking the total
    // from 2 to 4.
    ASSERT_TRUE(read_or_download(shouting).ok());
    ASSERT_TRUE(read_or_download(shouting).ok());
    EXPECT_EQ(server_.total(), 4U);
}

TEST_F(VersionFilesTest, FailedDownloadsLeaveThePreviousFileInPlace) {
    server_.status("/v1/gone.json", 404);
    // The digest belongs to the newer document, so the `kDocument` stored later does not match it
    // and the request is really made.
    const MetadataInfo gone_info{"1.20.1", server_.url("/v1/gone.json"), sha1_of(kNewerDocument)};
    const auto never_there = read_or_download(gone_info);
    ASSERT_FALSE(never_there.ok());
    ASSERT_NE(never_there.error().find_http(), nullptr) << never_there.error().full_description();
    EXPECT_EQ(never_there.error().find_http()->status, 404);
    EXPECT_FALSE(fs::exists(document_file()));

    store(kDocument);
    const auto gone = read_or_download(gone_info);
    ASSERT_FALSE(gone.ok());
    EXPECT_EQ(gone.error().find_http()->status, 404);
    EXPECT_EQ(read_all(document_file()), kDocument);

    // A body that is not the published document never replaces the file.
    const auto garbled = read_or_download(published("<html>maintenance</html>", sha1_of(kNewerDocument)));
    ASSERT_FALSE(garbled.ok());
    EXPECT_TRUE(garbled.error().is(adaptive_download::AdaptiveDownloadError::HashMismatch)) << garbled.error().full_description();
    EXPECT_EQ(read_all(document_file()), kDocument);
}

// The digest here is that of the broken text, so the download passes its check and replaces the
// file before parsing fails. A parse error does not undo the download.
TEST_F(VersionFilesTest, PublishedDocumentThatIsNotJsonFailsReadingAndStays) {
    const auto broken = read_or_download(published("{\"id\":"));
    ASSERT_FALSE(broken.ok());
    EXPECT_NE(broken.error().message().find(" at line 1 column "), std::string::npos) << broken.error().message();
    EXPECT_EQ(read_all(document_file()), "{\"id\":");
}

TEST_F(VersionFilesTest, ClosedPortGivesUpWithConnectionTimedOut) {
    const auto offline = read_or_download(MetadataInfo{"1.20.1", test_support::offline_url("/v1/1.20.1.json"), sha1_of(kDocument)});
    ASSERT_FALSE(offline.ok());
    EXPECT_EQ(offline.error().message(), "Connection timed out");
    EXPECT_FALSE(fs::exists(document_file()));
}

// A document's size is never given: an endless body stops at the limit for documents, and its
// partial file stays within that limit; the stored document is untouched.
TEST_F(VersionFilesTest, AnEndlessDocumentStopsAtTheLimitForDocuments) {
    store(kDocument);
    server_.chunked_body("/v1/endless.json", "{", 2 * http::kVersionDocumentLimit.bytes);  // endless for all it matters
    // The announced digest differs from the stored file's, which forces the download to start.
    const auto endless = read_or_download(MetadataInfo{"1.20.1", server_.url("/v1/endless.json"), sha1_of(kNewerDocument)});
    ASSERT_FALSE(endless.ok());
    EXPECT_TRUE(endless.error().is(http::BodyLimitError::TooLarge)) << endless.error().full_description();
    // `file_size` throws when the file is absent, so this line also requires the partial file to
    // remain after the failure.
    EXPECT_LE(fs::file_size(dir_ / "versions/1.20.1/1.20.1.json.tmp"), http::kVersionDocumentLimit.bytes);
    EXPECT_EQ(read_all(document_file()), kDocument);
    EXPECT_EQ(server_.count("/v1/endless.json"), 1U);  // a failure of its own, not a timeout tried again
}

TEST_F(VersionFilesTest, SaveWritesTheCompactDocumentAndReplacesTheOldOne) {
    store("old");
    VersionMetadata document = VersionMetadata::from_text(kNewerDocument).value();
    ASSERT_TRUE(document.save(versions(), runtime_.context()).ok());
    EXPECT_EQ(read_all(document_file()), R"({"arguments":null,"assetIndex":null,"downloads":null,"id":"1.20.1","javaVersion":null,)"
                                         R"("libraries":[],"mainClass":"net.minecraft.client.main.Main","inheritsFrom":null,)"
                                         R"("minecraftArguments":null})");
    // Counts the directory's entries: only the document may be there, with no temporary file left
    // by the save.
    EXPECT_EQ(std::distance(fs::directory_iterator(document_file().parent_path()), fs::directory_iterator()), 1);

    // The target path follows the document's current id, so changing it writes to a new directory,
    // which `save` creates.
    document.id = "fabric-loader-0.15.11-1.20.1";
    ASSERT_TRUE(document.save(versions(), runtime_.context()).ok());
    EXPECT_EQ(read_all(versions() / document.id / (document.id + ".json")), document.to_json());

    document.id = "../escape";
    EXPECT_FALSE(document.save(versions(), runtime_.context()).ok());
    EXPECT_FALSE(fs::exists(dir_ / "escape"));
}

// Here the caller gives the full path and no id is involved. The parent directory must already
// exist; otherwise the save fails and creates nothing.
TEST_F(VersionFilesTest, ExtraMetadataSaveReplacesTheFileButCreatesNoDirectory) {
    const ExtraVersionMetadata extra{.auth_backend = AuthBackend{AuthBackend::Offline{}}, .include = {}, .resources_url_base = std::nullopt,
                                     .extra_forge_libs = {}, .recommended_xmx = "2G"};
    const fs::path path = dir_ / "Survival.json";
    write_all(path, "old");
    ASSERT_TRUE(extra.save(path, runtime_.context()).ok());
    EXPECT_EQ(read_all(path), extra.to_json());
    EXPECT_EQ(ExtraVersionMetadata::from_text(read_all(path)).value(), extra);
    EXPECT_FALSE(extra.save(dir_ / "missing" / "Survival.json", runtime_.context()).ok());
    EXPECT_FALSE(fs::exists(dir_ / "missing"));
}

}  // namespace
}  // namespace shared::version
