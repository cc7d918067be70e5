/*
 * Checks the records of a version list: reading them, writing them back, comparing them, and
 * deriving the chain of documents an entry depends on. The same record serves the official list,
 * whose entries have no parents, and instance entries that list their parents and extra metadata.
 * Official keys without a field in the record are skipped. The tests build their own values
 * through `parse` or `instance` and only read the shared constants.
 */
#include <gtest/gtest.h>

#include "version/read_helpers.hpp"
#include "version/version_manifest.hpp"

namespace shared::version {
namespace {

using test_support::parse;
using test_support::read_error;

// The shape of the official version list, two entries.
constexpr std::string_view kOfficialList = R"json({
  "latest": {"release": "1.20.1", "snapshot": "23w31a"},
  "versions": [
    {"id": "23w31a", "type": "snapshot",
     "url": "https://piston-meta.example/v1/packages/4f4be5a0f0c8d2c96a1d1b0f3e8e1d7d2c7e9a11/23w31a.json",
     "time": "2023-08-01T09:10:41+00:00", "releaseTime": "2023-08-01T09:02:19+00:00",
     "sha1": "4f4be5a0f0c8d2c96a1d1b0f3e8e1d7d2c7e9a11", "complianceLevel": 1},
    {"id": "1.20.1", "type": "release",
     "url": "https://piston-meta.example/v1/packages/b0b8b3f9ec05e6c4e1e9a0e2b7e2fb2c5a0b7f19/1.20.1.json",
     "time": "2023-06-12T13:25:51+00:00", "releaseTime": "2023-06-12T13:25:51+00:00",
     "sha1": "b0b8b3f9ec05e6c4e1e9a0e2b7e2fb2c5a0b7f19", "complianceLevel": 1}
  ]
})json";

// Parents for the chain tests. Their digests are short labels, enough because they are only
// compared here and never checked against a file.
const MetadataInfo kRoot{"1.20.1", "https://h/1.20.1.json", "aa"};
const MetadataInfo kLoader{"fabric-loader-0.15.11-1.20.1", "https://h/fabric.json", "bb"};

// Builds an entry whose optional fields are absent except for the name. The order of `parents` is
// kept, and the tests depend on it.
VersionInfo instance(std::vector<MetadataInfo> parents) {
    return VersionInfo{.id = "survival", .url = "https://h/survival.json", .sha1 = "cc", .name = "Survival",
                       .inherits_from = std::move(parents), .extra_metadata_url = std::nullopt, .extra_metadata_sha1 = std::nullopt};
}

TEST(VersionManifest, OfficialListReadsIntoTheSameRecords) {
    const auto manifest = VersionManifest::from_bytes(kOfficialList);
    ASSERT_TRUE(manifest.ok()) << manifest.error().message();
    // This must stop the test on a wrong count, since the next line indexes the second entry.
    ASSERT_EQ(manifest->versions.size(), 2U);
    const VersionInfo& release = manifest->versions[1];
    EXPECT_EQ(release.id, "1.20.1");
    EXPECT_EQ(release.sha1, "b0b8b3f9ec05e6c4e1e9a0e2b7e2fb2c5a0b7f19");
    // Keys missing from the input are still written: an absent `name` becomes null, while an
    // absent `inherits_from` becomes an empty list. Keys such as `type` and `time` are gone.
    EXPECT_EQ(json::write(release),
              R"({"id":"1.20.1","url":"https://piston-meta.example/v1/packages/b0b8b3f9ec05e6c4e1e9a0e2b7e2fb2c5a0b7f19/1.20.1.json",)"
              R"("sha1":"b0b8b3f9ec05e6c4e1e9a0e2b7e2fb2c5a0b7f19","name":null,"inherits_from":[],)"
              R"("extra_metadata_url":null,"extra_metadata_sha1":null})");
    // `versions` alone is enough; a list without `latest` still reads.
    EXPECT_TRUE(VersionManifest::from_bytes(R"({"versions":[]})")->versions.empty());
}

// The input keys are deliberately out of order, in the parent as well, so the expected text shows
// that writing follows the record's order and not the input's.
TEST(VersionManifest, InstanceEntryRoundTripsEveryField) {
    const auto entry = parse<VersionInfo>(
        R"({"extra_metadata_sha1":"dd","name":"Survival","inherits_from":[{"sha1":"aa","url":"https://h/1.20.1.json","id":"1.20.1"}],)"
        R"("id":"survival","url":"https://h/survival.json","sha1":"cc","extra_metadata_url":"https://h/extra.json"})");
    EXPECT_EQ(json::write(entry),
              R"({"id":"survival","url":"https://h/survival.json","sha1":"cc","name":"Survival",)"
              R"("inherits_from":[{"id":"1.20.1","url":"https://h/1.20.1.json","sha1":"aa"}],)"
              R"("extra_metadata_url":"https://h/extra.json","extra_metadata_sha1":"dd"})");
    EXPECT_EQ(parse<VersionInfo>(json::write(entry)), entry);
}

// `inherits_from` may be left out but may not be null. When several fields are missing, only the
// first in record order is named: an entry with just an `id` reports `url`, not `sha1`. Errors
// inside nested records carry the position of the inner record, so the missing parent `sha1` is
// reported at the parent's closing brace, column 81.
TEST(VersionManifest, ReadingErrors) {
    const std::pair<std::string_view, std::string_view> cases[] = {
        {R"({})", "missing field `versions` at line 1 column 2"},
        {R"({"versions":null})", "invalid type: null, expected a sequence at line 1 column 16"},
        {R"({"versions":[{"id":"a","url":"u","sha1":"s","inherits_from":null}]})", "invalid type: null, expected a sequence at line 1 column 64"},
        {R"({"versions":[{"id":"a","url":"u"}]})", "missing field `sha1` at line 1 column 33"},
        {R"({"versions":[{"id":"a"}]})", "missing field `url` at line 1 column 23"},
        {R"({"versions":[{"id":"a","url":"u","sha1":"s","inherits_from":[{"id":"b","url":"u"}]}]})",
         "missing field `sha1` at line 1 column 81"},
        {R"({"versions":["a"]})", "invalid type: string \"a\", expected struct VersionInfo at line 1 column 16"},
        {R"({"versions":[{"id":"a","url":"u","sha1":"s","inherits_from":[5]}]})",
         "invalid type: integer `5`, expected struct MetadataInfo at line 1 column 62"},
        {R"({"versions":[{"id":"a","id":"a","url":"u","sha1":"s"}]})", "duplicate field `id` at line 1 column 27"},
        {R"({"versions":[]}x)", "trailing characters at line 1 column 16"},
        {R"([])", "invalid type: sequence, expected struct VersionManifest at line 1 column 1"},
    };
    for (const auto& [input, message] : cases) EXPECT_EQ(read_error<VersionManifest>(input), message) << input;
}

TEST(VersionInfoOperations, NameAndDocumentChain) {
    VersionInfo entry = instance({});
    EXPECT_EQ(entry.get_name(), "Survival");
    // An empty name is still a name and is returned as it stands; only an absent one falls back to
    // the id.
    entry.name = "";
    EXPECT_EQ(entry.get_name(), "");
    entry.name = std::nullopt;
    EXPECT_EQ(entry.get_name(), "survival");

    // The entry's own id, address and digest taken as a document reference. It stands in as the
    // parent when the list is empty, and it always closes the full chain.
    const MetadataInfo own{"survival", "https://h/survival.json", "cc"};
    EXPECT_EQ(instance({}).get_parent_metadata_info(), own);
    EXPECT_EQ(instance({}).get_all_metadata_info(), std::vector<MetadataInfo>{own});
    EXPECT_EQ(instance({kRoot, kLoader}).get_parent_metadata_info(), kRoot);
    // Parents come first in their listed order and the entry's own document last, so root, loader,
    // own. Code that applies the chain in sequence can rely on this.
    EXPECT_EQ(instance({kRoot, kLoader}).get_all_metadata_info(), (std::vector<MetadataInfo>{kRoot, kLoader, own}));
}

TEST(VersionInfoOperations, EqualOnlyWhenEveryFieldIs) {
    const VersionInfo base = instance({kRoot, kLoader});
    EXPECT_EQ(base, instance({kRoot, kLoader}));
    VersionInfo absent_name = base;
    absent_name.name = std::nullopt;
    VersionInfo empty_name = base;
    empty_name.name = "";
    VersionInfo upper_sha1 = base;
    upper_sha1.sha1 = "CC";
    VersionInfo extra = base;
    extra.extra_metadata_sha1 = "dd";
    // Each differs from `base` in one respect. Digest case counts, `CC` against `cc`, and so does
    // the order of the parents, since swapping them changes which one is the root.
    const VersionInfo differing[] = {absent_name, empty_name, upper_sha1, extra, instance({kLoader, kRoot}), instance({kRoot})};
    for (const VersionInfo& other : differing) EXPECT_NE(base, other) << json::write(other);
    // Absent and empty names must stay distinct, because `get_name` answers differently for them.
    EXPECT_NE(absent_name, empty_name);
}

}  // namespace
}  // namespace shared::version
