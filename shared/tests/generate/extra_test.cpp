/*
 * Runs the extra metadata generator on a temporary launcher directory and checks the file it
 * leaves, the value it returns and the lines it logs. One test covers a run that succeeds over an
 * older document. The other covers two ways to fail: a name that climbs out of the directory, and
 * a directory that cannot be made.
 */
#include <gtest/gtest.h>

#include "generate/extra.hpp"
#include "logs/logs.hpp"
#include "runtime/runtime.hpp"
#include "support/temp_dir.hpp"

namespace shared::generate {
namespace {

namespace fs = std::filesystem;

// Compared byte for byte with the file, so field order, explicit nulls and the absence of
// whitespace all count.
constexpr std::string_view kEmptyDocument =
    R"({"auth_backend":null,"include":[],"resources_url_base":null,"extra_forge_libs":[],"recommended_xmx":null})";

TEST(ExtraMetadataGenerator, WritesTheSameEmptyDocumentReplacingAnyOld) {
    test_support::TempDir launcher_dir;
    runtime::Runtime runtime{"extra-test"};
    fs::create_directories(launcher_dir / "versions_extra");
    // Both fields set here differ from their defaults, so a generator that merged with the old
    // file instead of replacing it would fail the comparison below.
    test_support::write_all(launcher_dir / "versions_extra/My world.json", R"({"include":[{"path":"mods"}],"recommended_xmx":"8G"})");

    logs::LogCapture log;
    const auto written = ExtraMetadataGenerator("My world").generate(launcher_dir.path(), runtime.context());
    ASSERT_TRUE(written.ok()) << written.error().full_description();
    EXPECT_EQ(*written, version::ExtraVersionMetadata{});
    EXPECT_EQ(kEmptyDocument.size(), 105U);
    EXPECT_EQ(test_support::read_all(launcher_dir / "versions_extra/My world.json"), kEmptyDocument);
    EXPECT_EQ(log.messages(), (std::vector<std::string>{"Generating extra metadata for instance My world",
                                                        "Extra metadata for instance My world generated"}));
    EXPECT_EQ(log.records().at(0).target, "shared::generate::extra");
}

TEST(ExtraMetadataGenerator, FailuresNameTheirCause) {
    test_support::TempDir launcher_dir;
    runtime::Runtime runtime{"extra-test"};
    const auto climbing = ExtraMetadataGenerator("../escape").generate(launcher_dir.path(), runtime.context());
    ASSERT_FALSE(climbing.ok());
    EXPECT_NE(climbing.error().message().find("../escape"), std::string::npos);

    test_support::TempDir blocked_dir;
    // A regular file already holds the directory's path, which makes creating the directory fail.
    test_support::write_all(blocked_dir / "versions_extra", "a file where the directory belongs");
    logs::LogCapture log;
    const auto blocked = ExtraMetadataGenerator("My world").generate(blocked_dir.path(), runtime.context());
    ASSERT_FALSE(blocked.ok());
    EXPECT_EQ(blocked.error().message(), "Failed to create directory");
    EXPECT_EQ(log.messages().size(), 1U);  // no "generated" line
}

}  // namespace
}  // namespace shared::generate
