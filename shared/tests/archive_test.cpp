/*
 * Writes small archives into one temporary directory, unpacks them into another, and judges the
 * result by the returned status and the tree on disk. The fixture runs its tests once for tar.gz
 * and once for zip, mapping the writer's kind to the format that unpack takes. Hard links are
 * tested apart from it, on tar.gz alone.
 */
#include "archive/unpack.hpp"

#include <sys/stat.h>

#include <gtest/gtest.h>

#include "runtime/cancelled.hpp"
#include "support/archive_writer.hpp"
#include "support/temp_dir.hpp"
#include "support/tree_snapshot.hpp"

namespace shared::archive {
namespace {

namespace fs = std::filesystem;
using test_support::ArchiveEntry;
using test_support::ArchiveKind;
using test_support::TempDir;

// Uses lstat so that a symlink reports its own mode, not its target's. The mask drops the file
// type but keeps the set-id and sticky bits, so a surviving 04000 would show up in a comparison
// with 0750.
mode_t mode_of(const fs::path& path) {
    struct stat info {};
    EXPECT_EQ(::lstat(path.c_str(), &info), 0) << path;
    return info.st_mode & 07777;
}

class UnpackTest : public ::testing::TestWithParam<ArchiveKind> {
protected:
    // A second call in the same test overwrites the archive but unpacks into the same dest_, so
    // entries of successive calls need distinct names.
    Status unpack_entries(const std::vector<ArchiveEntry>& entries, const std::stop_token& token = {}) {
        const fs::path archive = archives_ / "archive";
        test_support::write_archive(archive, GetParam(), entries);
        const auto format = GetParam() == ArchiveKind::Zip ? ArchiveFormat::Zip : ArchiveFormat::TarGz;
        return unpack(archive, format, dest_.path(), token);
    }

    TempDir archives_;
    TempDir dest_;
};

TEST_P(UnpackTest, KeepsPermissionBitsLessTheUmaskAndNeverSetId) {
    // The umask belongs to the whole process, so it is put back before the first ASSERT, which
    // could leave the test early. With 027, 04755 becomes 0750 once set-uid is dropped, and 0666
    // becomes 0640.
    const mode_t old_mask = ::umask(027);
    const Status unpacked = unpack_entries({
        ArchiveEntry::dir("./"),
        ArchiveEntry::dir("./top/", 0750),
        ArchiveEntry::file("./top/run", "#!/bin/sh\n", 04755),
        ArchiveEntry::file("top/data", "bytes", 0666),
        ArchiveEntry::file("top/implied/deep", "made with its directories"),
        ArchiveEntry::symlink("top/link", "data"),
    });
    ::umask(old_mask);
    ASSERT_TRUE(unpacked.ok()) << unpacked.error().full_description();
    EXPECT_EQ(mode_of(dest_ / "top" / "run"), 0750U);
    EXPECT_EQ(mode_of(dest_ / "top" / "data"), 0640U);
    EXPECT_EQ(mode_of(dest_ / "top"), 0750U);
    EXPECT_EQ(test_support::read_all(dest_ / "top" / "implied" / "deep"), "made with its directories");
    EXPECT_EQ(fs::read_symlink(dest_ / "top" / "link"), "data");
    EXPECT_EQ(test_support::read_all(dest_ / "top" / "link"), "bytes");
}

TEST_P(UnpackTest, ALaterEntryReplacesAnEarlierOneNeverWhatItPointsTo) {
    TempDir outside;
    test_support::write_all(outside / "target", "untouched");
    // The link itself is refused: nothing was written through it.
    EXPECT_TRUE(unpack_entries({ArchiveEntry::symlink("x", (outside / "target").string()), ArchiveEntry::file("x", "mine")})
                    .error()
                    .is(ArchiveError::UnsafeEntry));
    EXPECT_EQ(test_support::read_all(outside / "target"), "untouched");

    // Had "second" gone through the link, y would still be a symlink and would read "third" after
    // z was written.
    ASSERT_TRUE(unpack_entries({ArchiveEntry::symlink("y", "z"), ArchiveEntry::file("y", "second"), ArchiveEntry::file("z", "third")}).ok());
    EXPECT_FALSE(fs::is_symlink(dest_ / "y"));
    EXPECT_EQ(test_support::read_all(dest_ / "y"), "second");
}

TEST_P(UnpackTest, AStopEndsItBetweenEntries) {
    // The stop is requested before unpacking begins, so not even the first entry may appear.
    std::stop_source stop;
    stop.request_stop();
    const Status unpacked = unpack_entries({ArchiveEntry::file("a", "x")}, stop.get_token());
    ASSERT_FALSE(unpacked.ok());
    EXPECT_TRUE(unpacked.error().is(runtime::RuntimeError::Cancelled));
    EXPECT_TRUE(fs::is_empty(dest_.path()));
}

INSTANTIATE_TEST_SUITE_P(BothFormats, UnpackTest, ::testing::Values(ArchiveKind::TarGz, ArchiveKind::Zip),
                         [](const auto& test) { return test.param == ArchiveKind::Zip ? "Zip" : "TarGz"; });

TEST(Unpack, HardLinksJoinEntriesInside) {
    TempDir archives, dest;
    test_support::write_archive(archives / "a.tar.gz", ArchiveKind::TarGz,
                                {ArchiveEntry::file("lib/one", "shared bytes"), ArchiveEntry::hardlink("lib/two", "lib/one")});
    ASSERT_TRUE(unpack(archives / "a.tar.gz", ArchiveFormat::TarGz, dest.path(), {}).ok());
    // Equal bytes would not be enough: equivalent holds only if both names lead to the same file.
    EXPECT_TRUE(fs::equivalent(dest / "lib" / "one", dest / "lib" / "two"));
}

}  // namespace
}  // namespace shared::archive
