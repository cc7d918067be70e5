/*
 * Checks the asset index from its JSON to the list of objects to download. An index is parsed into
 * names with hashes, each hash gives an object's path and URL, and comparing those with the disk
 * leaves the entries to fetch. The first tests work on text and paths alone; the fixture's tests
 * add a temporary assets directory and a local server whose request counts show when a download
 * happened. The server's bodies and the hash in the AssetIndex must agree for a download to be
 * accepted.
 */
#include <gtest/gtest.h>

#include <functional>

#include <fmt/format.h>

#include "runtime/runtime.hpp"
#include "support/sha1_of.hpp"
#include "support/temp_dir.hpp"
#include "support/test_server.hpp"
#include "version/asset_metadata.hpp"
#include "version/read_helpers.hpp"

namespace shared::version {
namespace {

namespace fs = std::filesystem;
using test_support::parse;
using test_support::read_all;
using test_support::sha1_of;
using test_support::read_error;
using test_support::write_all;

// Forty lower-case hex digits, the only form accepted as an object hash. The first two, "a1", name
// the object's subdirectory.
constexpr std::string_view kHash = "a1b2c3d4e5f60718293a4b5c6d7e8f9012345678";

TEST(AssetIndexJson, ObjectsByNameLaterNameWins) {
    // Four entries under three names: the repeated icon keeps its later hash. "size" may be
    // missing, and the unknown "map_to_resources" is ignored.
    const auto index = AssetsMetadata::from_bytes(R"({
        "objects": {
            "icons/icon_16x16.png": {"hash": "bdf48ef6b5d0d23bbb02e17d04865216179f510a", "size": 3665},
            "minecraft/sounds/ambient/cave/cave1.ogg": {"hash": "a1aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa", "size": 1},
            "icons/icon_16x16.png": {"hash": "0000000000000000000000000000000000000000"},
            "copy.ogg": {"hash": "a1aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa"}
        },
        "map_to_resources": true
    })");
    ASSERT_TRUE(index.ok()) << index.error().message();
    EXPECT_EQ(index->objects.size(), 3U);
    EXPECT_EQ(index->objects.at("icons/icon_16x16.png").hash, "0000000000000000000000000000000000000000");
    EXPECT_TRUE(AssetsMetadata::from_bytes(R"({"objects":{}})")->objects.empty());
}

// An object's size bounds its download when it is an unsigned integer; any other value is skipped.
TEST(AssetIndexJson, ASizeCountsOnlyAsAnUnsignedInteger) {
    // Doubled braces are literal braces to fmt, and {0} repeats the hash. "flag" puts its bad size
    // before the hash, so skipping the value must leave the reader in place for the next member.
    const auto index = AssetsMetadata::from_bytes(fmt::format(
        R"({{"objects":{{"bytes":{{"hash":"{0}","size":12}},"text":{{"hash":"{0}","size":"12"}},"negative":{{"hash":"{0}","size":-1}},)"
        R"("fraction":{{"hash":"{0}","size":1.5}},"flag":{{"size":true,"hash":"{0}"}}}}}})",
        kHash));
    ASSERT_TRUE(index.ok()) << index.error().message();
    std::map<std::string, std::optional<std::uint64_t>> sizes;
    for (const auto& [name, object] : index->objects) sizes[name] = object.size;
    EXPECT_EQ(sizes, (std::map<std::string, std::optional<std::uint64_t>>{
                         {"bytes", 12}, {"text", std::nullopt}, {"negative", std::nullopt}, {"fraction", std::nullopt}, {"flag", std::nullopt}}));
}

TEST(AssetIndexJson, ReadingErrors) {
    // The column is that of the last character read when the fault is known. A wrong scalar is
    // read to its end, so null from column 12 fails at 15, while a list fails at its opening
    // bracket. A missing "hash" shows only at the object's closing brace, column 26.
    const std::pair<std::string_view, std::string_view> cases[] = {
        {R"({})", "missing field `objects` at line 1 column 2"},
        {R"({"objects":null})", "invalid type: null, expected a map at line 1 column 15"},
        {R"({"objects":[]})", "invalid type: sequence, expected a map at line 1 column 12"},
        {R"({"objects":{"a":{"size":1}}})", "missing field `hash` at line 1 column 26"},
        {R"({"objects":{"a":"hash"}})", "invalid type: string \"hash\", expected struct ObjectData at line 1 column 22"},
        {R"({"objects":{"a":{"hash":null}}})", "invalid type: null, expected a string at line 1 column 28"},
        {R"(null)", "invalid type: null, expected struct AssetsMetadata at line 1 column 4"},
    };
    for (const auto& [input, message] : cases) EXPECT_EQ(read_error<AssetsMetadata>(input), message) << input;
}

TEST(AssetCheckEntries, ObjectPathsAndUrlsByHash) {
    const auto index = parse<AssetsMetadata>(fmt::format(R"({{"objects":{{"a.ogg":{{"hash":"{0}"}},"b.ogg":{{"hash":"{0}"}}}}}})", kHash));
    const fs::path assets = "/data/assets";
    const auto checked = index.get_check_entries(assets, "https://resources.example", true);
    ASSERT_TRUE(checked.ok()) << checked.error().full_description();
    // Both names share a hash and so a single path and URL, yet two entries come back: duplicates
    // are not merged at this step.
    const files::CheckEntry expected{fmt::format("https://resources.example/a1/{}", kHash), assets / "objects" / "a1" / kHash, std::string(kHash)};
    ASSERT_EQ(checked->size(), 2U);
    for (const auto& entry : *checked) {
        EXPECT_EQ(entry.url, expected.url);
        EXPECT_EQ(entry.path, expected.path);
        EXPECT_EQ(entry.sha1, expected.sha1);
    }
    // The flag only decides whether a file already on disk is hashed; it never removes the
    // expected hash from the entry.
    for (const bool check_hashes : {true, false}) {
        const auto entry = index.get_check_entries(assets, "https://resources.example", check_hashes)->at(0);
        EXPECT_EQ(entry.sha1, std::string(kHash));  // a download is always checked
        EXPECT_EQ(entry.verify_existing, check_hashes);
    }
    // The base is joined as given, so its trailing slash yields a double one.
    EXPECT_EQ(index.get_check_entries(assets, "https://resources.example/", false)->at(0).url,
              fmt::format("https://resources.example//a1/{}", kHash));
    EXPECT_TRUE(parse<AssetsMetadata>(R"({"objects":{}})").get_check_entries(assets, "b", true)->empty());
}

TEST(AssetCheckEntries, HashesThatAreNotDigestsAreRefused) {
    // The hash becomes part of a path and a URL, so it must be exactly 40 lower-case hex digits.
    // Refused here are empty and one-digit texts, upper case, a path, 39 and 41 digits, and a "g".
    // One bad hash fails the whole list, even with check_hashes off, and the error quotes it.
    for (std::string_view hash : {"", "a", "A118101AD202B995DFD00E45D66DF2E339489063", "../../../../../../../../../../../etc/passwd",
                                  "a1b2c3d4e5f60718293a4b5c6d7e8f901234567", "a1b2c3d4e5f60718293a4b5c6d7e8f90123456789", "g1b2c3d4e5f60718293a4b5c6d7e8f9012345678"}) {
        AssetsMetadata index;
        index.objects["sound.ogg"] = ObjectData{std::string(hash)};
        const auto entries = index.get_check_entries("/data/assets", "https://resources.example", false);
        ASSERT_FALSE(entries.ok()) << hash;
        EXPECT_NE(entries.error().full_description().find("\"" + std::string(hash) + "\""), std::string::npos) << entries.error().full_description();
    }
}

// Gives each test its own assets directory, server and runtime, so request counts start at zero
// and no index is left from another test.
class AssetIndexFilesTest : public ::testing::Test {
protected:
    fs::path index_file() const { return dir_ / "indexes" / "5.json"; }
    // Serves the body and returns an index entry with its real hash. No size is declared, so the
    // general limit for documents applies.
    AssetIndex published(std::string_view body) {
        server_.body("/indexes/5.json", std::string(body), "application/json");
        return AssetIndex{"5", sha1_of(body), server_.url("/indexes/5.json")};
    }
    Result<AssetsMetadata> read_or_download(const AssetIndex& index) {
        return AssetsMetadata::read_or_download(index, dir_.path(), runtime_.context());
    }
    // The objects that a synchronisation would fetch.
    std::vector<files::DownloadEntry> to_fetch(const AssetsMetadata& index, bool check_hashes) {
        progress::NoProgressBar<std::string> progress;
        return files::get_download_entries(runtime_.context(), index.get_check_entries(dir_.path(), server_.url(""), check_hashes).value(),
                                           progress)
            .value();
    }

    // Members are destroyed in reverse order, so the runtime goes first, while the server and the
    // directory still exist.
    test_support::TempDir dir_;
    test_support::TestServer server_;
    runtime::Runtime runtime_{"asset-index-test"};
};

TEST_F(AssetIndexFilesTest, DownloadsOnceThenReadsTheMatchingFile) {
    const std::string body = fmt::format(R"({{"objects":{{"icons/icon_16x16.png":{{"hash":"{}","size":3665}}}}}})", kHash);
    const AssetIndex index = published(body);
    // The first call downloads and stores the index; the second finds a file with the matching
    // hash, so the server sees one request in total.
    for (int call = 0; call < 2; ++call) {
        const auto read = read_or_download(index);
        ASSERT_TRUE(read.ok()) << read.error().full_description();
        EXPECT_EQ(read->objects.at("icons/icon_16x16.png").hash, kHash);
    }
    EXPECT_EQ(server_.total(), 1U);
    EXPECT_EQ(read_all(index_file()), body);

    // Reading locally takes only an id, with no hash or URL to fall back on, so id "6", which has
    // no file, fails.
    const auto local = AssetsMetadata::read_local(dir_.path(), "5", runtime_.context());
    ASSERT_TRUE(local.ok());
    EXPECT_EQ(local->objects.size(), 1U);
    EXPECT_FALSE(AssetsMetadata::read_local(dir_.path(), "6", runtime_.context()).ok());
}

TEST_F(AssetIndexFilesTest, FailuresKeepThePreviousIndex) {
    fs::create_directories(index_file().parent_path());
    // The old file is a valid index, but its hash is not the requested one, so a download is
    // attempted. The 404 must leave it untouched.
    write_all(index_file(), R"({"objects":{}})");
    server_.status("/indexes/gone.json", 404);
    const auto gone = read_or_download(AssetIndex{"5", sha1_of("newer"), server_.url("/indexes/gone.json")});
    ASSERT_FALSE(gone.ok());
    EXPECT_EQ(gone.error().find_http()->status, 404);
    EXPECT_EQ(read_all(index_file()), R"({"objects":{}})");

    // The hash matches here, so the download itself is accepted and the failure comes from parsing
    // the content.
    const auto broken = read_or_download(published(R"({"objects":[]})"));
    ASSERT_FALSE(broken.ok());
    EXPECT_EQ(broken.error().message(), "invalid type: sequence, expected a map at line 1 column 12");

    // The id becomes a file name under "indexes", so an id that is empty or leads out of that
    // directory is refused.
    for (std::string_view id : {"..", "../5", ""}) {
        EXPECT_FALSE(read_or_download(AssetIndex{std::string(id), "aa", server_.url("/indexes/5.json")}).ok()) << id;
        EXPECT_FALSE(AssetsMetadata::read_local(dir_.path(), id, runtime_.context()).ok()) << id;
    }
    // One request for the missing index and one for the broken one: the refused ids never reached
    // the server.
    EXPECT_EQ(server_.total(), 2U);
}

// The index's declared size bounds its download: a longer announced length fails at the head
// (no partial file), a longer body without one at the chunk that would pass it.
TEST_F(AssetIndexFilesTest, AnIndexPastItsDeclaredSizeFailsAtOnce) {
    const std::string body = R"({"objects":{}})";
    // The spaces make the served body longer than the declared 14 bytes while leaving it valid
    // JSON, so only its length can make it fail.
    server_.body("/indexes/announced.json", body + "          ", "application/json");
    server_.chunked_body("/indexes/endless.json", body, http::kMebibyte);
    for (const std::string path : {"/indexes/announced.json", "/indexes/endless.json"}) {
        SCOPED_TRACE(path);
        const auto read = read_or_download(AssetIndex{"5", sha1_of(body), server_.url(path), body.size()});
        ASSERT_FALSE(read.ok());
        EXPECT_TRUE(read.error().is(http::BodyLimitError::TooLarge)) << read.error().full_description();
        // A body over its limit is not retried, as another attempt would get the same answer.
        EXPECT_EQ(server_.count(path), 1U);
        EXPECT_FALSE(fs::exists(index_file()));
        const fs::path partial = index_file().string() + ".tmp";
        // A partial file may remain from the chunked body, but it never holds more than the
        // declared size.
        EXPECT_LE(fs::exists(partial) ? fs::file_size(partial) : 0, body.size());
    }
    // This runs in the same directory after both failures, so whatever they left behind must not
    // block a good download.
    const auto fits = read_or_download(published(body));  // no size given: the limit for documents
    ASSERT_TRUE(fits.ok()) << fits.error().full_description();
}

TEST_F(AssetIndexFilesTest, ReadingTheLocalIndexFailsWithTheSystemsErrorAlone) {
    struct Case {
        std::string_view name;
        std::function<void(const fs::path& assets)> stage;
        int expected;
    };
    // The first case has an assets directory without the index; in the second the assets path is
    // itself a file, so nothing can be looked up beneath it.
    const Case cases[] = {
        {"no index file", [](const fs::path& assets) { fs::create_directories(assets); }, ENOENT},
        {"indexes directory cannot be created", [](const fs::path& assets) { write_all(assets, "a file"); }, ENOTDIR},
    };
    for (const auto& c : cases) {
        const fs::path assets = dir_ / c.name;
        c.stage(assets);
        const auto read = AssetsMetadata::read_local(assets, "5", runtime_.context());
        ASSERT_FALSE(read.ok()) << c.name;
        const std::error_code expected(c.expected, std::generic_category());
        EXPECT_EQ(read.error().system_code(), expected) << c.name;
        // The description must equal the system's message exactly, so added context such as a path
        // would fail here.
        EXPECT_EQ(read.error().full_description(), expected.message()) << c.name;
    }
}

TEST_F(AssetIndexFilesTest, DamagedObjectsAreFetchedOnlyWhenHashesAreChecked) {
    const std::string content = "sound bytes";
    const std::string hash = sha1_of(content);
    AssetsMetadata index;
    index.objects["a.ogg"] = ObjectData{hash};
    index.objects["copy.ogg"] = ObjectData{hash};
    const auto missing = to_fetch(index, false);
    // Unlike the check entries, the list to fetch holds one entry per file, so the shared object
    // is downloaded once.
    ASSERT_EQ(missing.size(), 1U);  // two names, one file
    EXPECT_EQ(missing[0].sha1, hash);  // what arrives is checked all the same

    const fs::path object = dir_ / "objects" / hash.substr(0, 2) / hash;
    fs::create_directories(object.parent_path());
    write_all(object, "damaged");
    // Without hash checks a file's presence is enough, so the damaged object passes; with them its
    // content no longer matches and it is fetched again.
    EXPECT_TRUE(to_fetch(index, false).empty());
    const auto fetch = to_fetch(index, true);
    ASSERT_EQ(fetch.size(), 1U);
    EXPECT_EQ(fetch[0].url, server_.url("/" + hash.substr(0, 2) + "/" + hash));
    // With the right content back in place even the hash check finds nothing to fetch.
    write_all(object, content);
    EXPECT_TRUE(to_fetch(index, true).empty());
}

}  // namespace
}  // namespace shared::version
