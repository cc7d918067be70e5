/*
 * Builds archives in memory and checks what three unpackers leave on disk: unpack_tar_gz for
 * updates, extract_zip for natives and unpack for runtimes. The first two pass over names that
 * step out of the target directory and carry on, while unpack fails on an entry it refuses. Tests
 * compare the directory's whole tree, and often its surroundings, with what is expected. The umask
 * and the SIGPIPE handler belong to the whole process, so tests that change them put them back.
 */
#include "archive/unpack.hpp"

#include "archive/extract_zip.hpp"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "files/file_io.hpp"
#include "runtime/cancelled.hpp"
#include "support/archive_writer.hpp"
#include "support/eventually.hpp"
#include "support/temp_dir.hpp"

namespace shared::archive {
namespace {

namespace fs = std::filesystem;
using test_support::ArchiveEntry;
using test_support::read_all;
using test_support::write_archive;

// Every path below `dir`, relative to it, links not followed.
std::vector<std::string> tree(const fs::path& dir) {
    std::vector<std::string> paths;
    for (auto it = fs::recursive_directory_iterator(dir); it != fs::recursive_directory_iterator(); ++it) {
        paths.push_back(it->path().lexically_relative(dir).string());
    }
    // Iteration order is unspecified, so sorting makes the list comparable with the literals in
    // the tests. Those must stand in byte order, capitals first: "META-INF" before "b.dylib".
    // Directories appear too, so an expected list names them beside their files.
    std::sort(paths.begin(), paths.end());
    return paths;
}

// lstat reports on a link itself instead of its target. The mask 07777 keeps the set-id and sticky
// bits beside the nine permission bits, so a surviving set-user-id bit shows as 04755 where 0755
// is expected.
unsigned mode_of(const fs::path& path) {
    struct stat info {};
    ::lstat(path.c_str(), &info);
    return info.st_mode & 07777;
}

TEST(UnpackTarGz, KeepsPermissionBitsAndTimesButNoSetIdBits) {
    test_support::TempDir temp;
    const fs::path dir = temp / "out";
    fs::create_directory(dir);
    test_support::write_all(dir / "stale.txt", "old");
    const std::string archive = write_archive({
        ArchiveEntry::directory("update/", 0750).modified(1600000000),
        ArchiveEntry::file("update/run", "#!/bin/sh\n", 04755).modified(1500000000),
        ArchiveEntry::file("update/secret", "s", 0600),
        ArchiveEntry::symlink("update/current", "run"),
        ArchiveEntry::hardlink("update/run-again", "update/run"),
        ArchiveEntry::file("stale.txt", "new"),
        ArchiveEntry::file("/rooted/file", "r"),
    });

    ASSERT_TRUE(unpack_tar_gz(archive, dir)) << unpack_tar_gz(archive, dir).error().full_description();

    EXPECT_EQ(mode_of(dir / "update"), 0750U);
    EXPECT_EQ(mode_of(dir / "update/run"), 0755U);  // set-user-id dropped
    EXPECT_EQ(mode_of(dir / "update/secret"), 0600U);
    struct stat run {};
    ::stat((dir / "update/run").c_str(), &run);
    EXPECT_EQ(run.st_mtim.tv_sec, 1500000000);
    struct stat update {};
    ::stat((dir / "update").c_str(), &update);
    EXPECT_EQ(update.st_mtim.tv_sec, 1600000000);  // set after its files were written
    EXPECT_EQ(fs::read_symlink(dir / "update/current"), "run");
    // equivalent compares device and inode, so a copy with the same content would not pass.
    EXPECT_TRUE(fs::equivalent(dir / "update/run-again", dir / "update/run"));
    EXPECT_EQ(read_all(dir / "stale.txt"), "new");
    EXPECT_EQ(read_all(dir / "rooted/file"), "r");  // a leading "/" is dropped
}

// Two outcomes are told apart. An entry whose own name, or whose hard link target, steps out with
// ".." is skipped and the unpacking succeeds; an entry that would have to pass through a symbolic
// link made earlier fails it. A link pointing outside may itself be made, which is why "l" stays
// in the directory.
TEST(UnpackTarGz, WritesNothingOutsideItsDirectory) {
    struct Case {
        const char* name;
        std::vector<ArchiveEntry> entries;
        bool fails;
        std::vector<std::string> inside;  // what the directory holds afterwards
    };
    // In the last case "h" becomes another name for the link "l". The file entry "h" must then
    // replace that name; opening it for writing would follow the link and overwrite the file
    // outside.
    const std::vector<Case> cases = {
        {"parent step", {ArchiveEntry::file("../escaped", "x"), ArchiveEntry::file("kept", "k")}, false, {"kept"}},
        {"parent step inside", {ArchiveEntry::file("a/../../escaped", "x")}, false, {}},
        {"hard link leaving", {ArchiveEntry::hardlink("h", "../outside/secret")}, false, {}},
        {"through a relative link", {ArchiveEntry::symlink("l", "../outside"), ArchiveEntry::file("l/escaped", "x")}, true, {"l"}},
        {"through an absolute link", {ArchiveEntry::symlink("l", "OUTSIDE"), ArchiveEntry::file("l/escaped", "x")}, true, {"l"}},
        {"hard link through a link", {ArchiveEntry::symlink("l", "../outside"), ArchiveEntry::hardlink("h", "l/secret")}, true, {"l"}},
        {"writing over a hard link to a link",
         {ArchiveEntry::symlink("l", "OUTSIDE/secret"), ArchiveEntry::hardlink("h", "l"), ArchiveEntry::file("h", "x")}, false, {"h", "l"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        test_support::TempDir temp;
        const fs::path dir = temp / "out";
        const fs::path outside = temp / "outside";
        fs::create_directory(dir);
        fs::create_directory(outside);
        test_support::write_all(outside / "secret", "keep me");
        std::vector<ArchiveEntry> entries = c.entries;
        for (ArchiveEntry& e : entries) {
            // The outside directory's absolute path is known only at run time, so the 7 characters
            // of the marker OUTSIDE give way to it; "OUTSIDE/secret" keeps its "/secret".
            if (e.data.starts_with("OUTSIDE")) e.data.replace(0, 7, outside.string());
        }

        const Status unpacked = unpack_tar_gz(write_archive(entries), dir);

        EXPECT_EQ(!unpacked.ok(), c.fails) << (unpacked ? "" : unpacked.error().full_description());
        EXPECT_EQ(tree(dir), c.inside);
        EXPECT_EQ(tree(outside), std::vector<std::string>{"secret"});
        EXPECT_EQ(read_all(outside / "secret"), "keep me");
        // A hard link made to this file would change neither the listing of its directory nor its
        // content; only the link count would show it, rising to 2.
        EXPECT_EQ(fs::hard_link_count(outside / "secret"), 1U);
        EXPECT_FALSE(fs::exists(temp / "escaped"));
    }
}

TEST(UnpackTarGz, FailsOnBytesThatAreNoWholeArchive) {
    test_support::TempDir temp;
    const std::string archive = write_archive({ArchiveEntry::file("big", std::string(100000, 'x'))});
    for (const std::string& bytes : {std::string("not an archive"), archive.substr(0, archive.size() / 2)}) {
        EXPECT_FALSE(unpack_tar_gz(bytes, temp.path()));
    }
    // A whole archive fails too when the target directory is not there: the caller has to create
    // it.
    EXPECT_FALSE(unpack_tar_gz(archive, temp / "missing"));
}

// The archive written to `path` as a zip, with every "<" in a name turned into a NUL byte (the
// writer takes names as C strings).
void write_zip(const fs::path& path, const std::vector<ArchiveEntry>& entries, const std::string& passphrase = {}) {
    std::vector<ArchiveEntry> named = entries;
    std::string zip = write_archive(named, test_support::ArchiveFormat::Zip, passphrase);
    for (const ArchiveEntry& entry : entries) {
        const std::size_t nul = entry.path.find('<');
        if (nul == std::string::npos) continue;
        std::string with_nul = entry.path;
        with_nul[nul] = '\0';
        // A zip stores a name twice, in the entry's local header and in the central directory, so
        // both are changed. The replacement has the same length, which keeps the archive's offsets
        // right, and the checksum covers the content, not the name. A replaced name no longer
        // matches, so the search moves on.
        for (std::size_t at = zip.find(entry.path); at != std::string::npos; at = zip.find(entry.path, at + 1)) {
            zip.replace(at, entry.path.size(), with_nul);
        }
    }
    test_support::write_all(path, zip);
}

// The umask can only be read by setting one. Between the two calls it is 0 for the whole process,
// so no other thread should be creating files then.
mode_t current_umask() {
    const mode_t mask = ::umask(0);
    ::umask(mask);
    return mask;
}

// extract_zip passes over what it will not write and still succeeds: names that leave the
// directory, absolute names, names with a NUL, links and special files. None of them appears in
// the expected tree.
TEST(ExtractZip, WritesEnclosedNamesWithFreshPermissionsOverWhatIsThere) {
    test_support::TempDir temp;
    const fs::path dir = temp / "natives";
    fs::create_directory(dir);
    test_support::write_all(dir / "libfoo.dylib", "previous");
    test_support::write_all(dir / "old.dylib", "from an earlier version");
    write_zip(temp / "natives.jar", {
                                        ArchiveEntry::file("libfoo.dylib", "foo", 0700),
                                        ArchiveEntry::file("META-INF/MANIFEST.MF", "Manifest-Version: 1.0\n"),
                                        ArchiveEntry::file("../evil.dylib", "x"),
                                        ArchiveEntry::file("/tmp/x", "x"),
                                        ArchiveEntry::file("a/../../x", "x"),
                                        ArchiveEntry::file("a/../b.dylib", "b", 04755),
                                        ArchiveEntry::file("./c/./d.txt", "d"),
                                        ArchiveEntry::directory("lib/", 0700),
                                        ArchiveEntry::file("win\\", ""),
                                        ArchiveEntry::file("x\\y.txt", "y"),
                                        ArchiveEntry::symlink("link.dylib", "/etc/passwd"),
                                        ArchiveEntry::special("pipe.dylib", AE_IFIFO),
                                        ArchiveEntry::special("char.dylib", AE_IFCHR),
                                        ArchiveEntry::special("block.dylib", AE_IFBLK),
                                        ArchiveEntry::special("socket.dylib", AE_IFSOCK),
                                        ArchiveEntry::file("nul<name.dylib", "n"),
                                    });
    // Names are resolved before anything is made: "a/../b.dylib" yields "b.dylib" without a
    // directory "a". A backslash counts as a separator, so "x\\y.txt" gives "x/y.txt", and
    // "win\\", ending in one, gives a directory.
    const std::vector<std::string> expected{"META-INF", "META-INF/MANIFEST.MF", "b.dylib", "c", "c/d.txt", "lib", "libfoo.dylib",
                                            "old.dylib", "win", "x", "x/y.txt"};
    // The second run meets the first one's files and directories and must end with the same tree.
    // "old.dylib", which the archive does not hold, stays: the directory is not cleared first.
    for (int run = 0; run < 2; ++run) {
        const Status extracted = extract_zip(temp / "natives.jar", dir);
        ASSERT_TRUE(extracted.ok()) << extracted.error().full_description();
        EXPECT_EQ(tree(dir), expected);
    }
    EXPECT_EQ(read_all(dir / "libfoo.dylib"), "foo");
    EXPECT_EQ(read_all(dir / "old.dylib"), "from an earlier version");
    EXPECT_EQ(read_all(dir / "b.dylib"), "b");
    EXPECT_FALSE(fs::exists(temp / "evil.dylib"));
    EXPECT_FALSE(fs::exists(temp / "x"));
    const mode_t mask = current_umask();
    // The archived modes play no part: with a umask of 022 files get 0644 and directories 0755,
    // whether the entry said 0700 or 04755.
    EXPECT_EQ(mode_of(dir / "libfoo.dylib"), 0666U & ~mask);
    EXPECT_EQ(mode_of(dir / "b.dylib"), 0666U & ~mask);  // no set-user-id, no execute
    EXPECT_EQ(mode_of(dir / "lib"), 0777U & ~mask);
}

TEST(ExtractZip, WritesNothingThroughALinkOnDisk) {
    test_support::TempDir temp;
    const fs::path outside = temp / "outside";
    const fs::path dir = temp / "natives";
    fs::create_directories(outside);
    fs::create_directories(dir);
    test_support::write_all(outside / "target.dylib", "keep me");
    fs::create_directory_symlink(outside, dir / "linked-dir");
    fs::create_symlink(outside / "target.dylib", dir / "linked-file.dylib");

    // A link where a file goes is replaced by the file.
    write_zip(temp / "file.jar", {ArchiveEntry::file("linked-file.dylib", "new")});
    ASSERT_TRUE(extract_zip(temp / "file.jar", dir).ok());
    EXPECT_FALSE(fs::is_symlink(dir / "linked-file.dylib"));
    EXPECT_EQ(read_all(dir / "linked-file.dylib"), "new");

    // A link on the way to a file fails the unpacking.
    write_zip(temp / "through.jar", {ArchiveEntry::file("linked-dir/evil.dylib", "x")});
    EXPECT_FALSE(extract_zip(temp / "through.jar", dir).ok());

    EXPECT_EQ(tree(outside), std::vector<std::string>{"target.dylib"});
    EXPECT_EQ(read_all(outside / "target.dylib"), "keep me");
}

TEST(ExtractZip, FailsOnWhatCannotBeOpenedOrRead) {
    test_support::TempDir temp;
    const fs::path dir = temp / "natives";
    fs::create_directory(dir);
    const Status missing = extract_zip(temp / "missing.jar", dir);
    ASSERT_FALSE(missing.ok());
    // Error codes are equal only when both value and category match, so the failure must carry
    // ENOENT in the generic category.
    EXPECT_EQ(missing.error().system_code(), std::error_code(ENOENT, std::generic_category()));

    test_support::write_all(temp / "text.jar", "not an archive");
    EXPECT_FALSE(extract_zip(temp / "text.jar", dir).ok());

    // Only the content is encrypted: the archive opens and its entry can be listed, so the failure
    // comes when the data is read. No empty "secret.dylib" may be left behind.
    write_zip(temp / "locked.jar", {ArchiveEntry::file("secret.dylib", "s")}, "passphrase");
    const Status locked = extract_zip(temp / "locked.jar", dir);
    ASSERT_FALSE(locked.ok());
    EXPECT_NE(locked.error().full_description().find("encrypted"), std::string::npos) << locked.error().full_description();
    EXPECT_TRUE(tree(dir).empty());
}

// unpack, for runtimes: what would leave the directory fails; the umask applies.
class UnpackTest : public ::testing::TestWithParam<test_support::ArchiveFormat> {
protected:
    Status unpack_entries(const std::vector<ArchiveEntry>& entries, const std::stop_token& token = {},
                          UnpackLimits limits = kRuntimeUnpackLimits) {
        const fs::path archive = archives_ / "archive";
        test_support::write_all(archive, write_archive(entries, GetParam()));
        const auto format = GetParam() == test_support::ArchiveFormat::Zip ? ArchiveFormat::Zip : ArchiveFormat::TarGz;
        return unpack(archive, format, dest_.path(), limits, token);
    }

    // The archive lies outside dest_, so it does not show up when a test lists the target
    // directory.
    test_support::TempDir archives_;
    test_support::TempDir dest_;
};

TEST_P(UnpackTest, KeepsPermissionBitsLessTheUmaskAndNeverSetId) {
    // A umask of 027 takes away group write and all rights of others: 0755 becomes 0750 and 0666
    // becomes 0640. It is restored before the first assertion, since a failing ASSERT leaves the
    // test at once.
    const mode_t old_mask = ::umask(027);
    const Status unpacked = unpack_entries({
        ArchiveEntry::directory("./"),
        ArchiveEntry::directory("./top/", 0750),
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
    EXPECT_EQ(read_all(dest_ / "top" / "implied" / "deep"), "made with its directories");
    EXPECT_EQ(fs::read_symlink(dest_ / "top" / "link"), "data");
    EXPECT_EQ(read_all(dest_ / "top" / "link"), "bytes");
}

TEST_P(UnpackTest, ALaterEntryReplacesAnEarlierOneNeverWhatItPointsTo) {
    test_support::TempDir outside;
    test_support::write_all(outside / "target", "untouched");
    // The link itself is refused: nothing was written through it.
    EXPECT_TRUE(unpack_entries({ArchiveEntry::symlink("x", (outside / "target").string()), ArchiveEntry::file("x", "mine")})
                    .error()
                    .is(ArchiveError::UnsafeEntry));
    EXPECT_EQ(read_all(outside / "target"), "untouched");

    // While "y" is handled, the link points at a "z" that does not exist yet. Written through the
    // link, "second" would land in "z" and be replaced by "third", and "y" would then read
    // "third".
    ASSERT_TRUE(unpack_entries({ArchiveEntry::symlink("y", "z"), ArchiveEntry::file("y", "second"), ArchiveEntry::file("z", "third")}).ok());
    EXPECT_FALSE(fs::is_symlink(dest_ / "y"));
    EXPECT_EQ(read_all(dest_ / "y"), "second");
}

// Where extract_zip passes over such entries, unpack fails. The plain file "after" must not appear
// either, so nothing following the refused entry is unpacked.
TEST_P(UnpackTest, RefusesPipesDevicesAndSockets) {
    const struct {
        const char* name;
        unsigned type;
    } types[] = {{"pipe", AE_IFIFO}, {"character device", AE_IFCHR}, {"block device", AE_IFBLK}, {"socket", AE_IFSOCK}};
    for (const auto [name, type] : types) {
        if (type == AE_IFSOCK && GetParam() == test_support::ArchiveFormat::TarGz) continue;  // tar holds no sockets
        SCOPED_TRACE(name);
        // One dest_ serves the whole test, so the loop empties it to keep one case's files out of
        // the next one's tree.
        fs::remove_all(dest_.path());
        fs::create_directory(dest_.path());
        const Status unpacked = unpack_entries({ArchiveEntry::special("special", type), ArchiveEntry::file("after", "a")});
        ASSERT_FALSE(unpacked.ok());
        EXPECT_TRUE(unpacked.error().is(ArchiveError::UnsupportedEntry)) << unpacked.error().full_description();
        EXPECT_TRUE(tree(dest_.path()).empty());
    }
}

TEST_P(UnpackTest, AStopEndsItBetweenEntries) {
    std::stop_source stop;
    // The stop is requested before the call, so the check has to come ahead of the first entry:
    // "a" is not made.
    stop.request_stop();
    const Status unpacked = unpack_entries({ArchiveEntry::file("a", "x")}, stop.get_token());
    ASSERT_FALSE(unpacked.ok());
    EXPECT_TRUE(unpacked.error().is(runtime::RuntimeError::Cancelled));
    EXPECT_TRUE(fs::is_empty(dest_.path()));
}

// Each file and all of them together stay within the limits; links add nothing. What passes a
// limit fails before its bytes are written.
TEST_P(UnpackTest, FilesStayWithinTheLimits) {
    constexpr UnpackLimits limits{.entry_bytes = 1000, .total_bytes = 1500, .entries = 100};
    const auto file = [](std::string name, std::size_t size) { return ArchiveEntry::file(std::move(name), std::string(size, 'z')); };
    struct Case {
        const char* name;
        std::vector<ArchiveEntry> entries;
        bool fits;
        std::vector<std::string> written;  // the files on disk afterwards
    };
    // The limits are inclusive. In the first case 1001 is over the 1000 allowed for one file, and
    // "big" is not even created. In the second, 600 + 600 = 1200 fits, while the third file would
    // make 1800, over 1500. The hard link to the 1000-byte "a" adds nothing, so "b" still ends at
    // exactly 1500.
    const Case cases[] = {
        {"one file past its limit", {file("a", 400), file("big", 1001)}, false, {"a"}},
        {"files past the total", {file("a", 600), file("b", 600), file("c", 600)}, false, {"a", "b"}},
        {"exactly at both limits", {file("a", 1000), file("b", 500)}, true, {"a", "b"}},
        {"links count nothing", {file("a", 1000), ArchiveEntry::hardlink("h", "a"), ArchiveEntry::symlink("s", "a"), file("b", 500)}, true,
         {"a", "b", "h", "s"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove_all(dest_.path());
        fs::create_directory(dest_.path());
        const Status unpacked = unpack_entries(c.entries, {}, limits);
        EXPECT_EQ(unpacked.ok(), c.fits) << (unpacked.ok() ? "" : unpacked.error().full_description());
        if (!c.fits) {
            EXPECT_TRUE(unpacked.error().is(ArchiveError::TooLarge)) << unpacked.error().full_description();
        }
        EXPECT_EQ(tree(dest_.path()), c.written);
    }
}

// Every entry an archive holds counts, skipped ones and the target directory's own too, and the
// one past the limit fails the unpacking before anything is made for it. unpack is given a small
// limit; the other two have their own, which their archives reach with entries they skip.
TEST(UnpackEntries, TheEntryPastTheLimitIsNeverMade) {
    using test_support::ArchiveFormat::TarGz;
    using test_support::ArchiveFormat::Zip;
    using Unpacker = std::function<Status(const fs::path& archive, const fs::path& dir)>;
    // The format follows the file's extension, which the loop below sets for each case. The byte
    // limits lie far above the few bytes of these files, so only the limit of 3 entries can be
    // reached.
    const Unpacker runtime = [](const fs::path& archive, const fs::path& dir) {
        const auto format = archive.extension() == ".zip" ? ArchiveFormat::Zip : ArchiveFormat::TarGz;
        return unpack(archive, format, dir, {.entry_bytes = 1000, .total_bytes = 1000, .entries = 3}, {});
    };
    const Unpacker update = [](const fs::path& archive, const fs::path& dir) { return unpack_tar_gz(read_all(archive), dir); };
    const Unpacker natives = [](const fs::path& archive, const fs::path& dir) { return extract_zip(archive, dir); };
    // `count` entries that are skipped, then the file "last". The tar.gz is made header by header:
    // libarchive's writer takes long for that many entries.
    const auto skipped_then_last_zip = [](std::uint64_t count) {
        std::vector<ArchiveEntry> entries(count, ArchiveEntry::directory("../skipped/"));
        entries.push_back(ArchiveEntry::file("last", "l"));
        return write_archive(entries, Zip);
    };
    const auto skipped_then_last_tar_gz = [](std::uint64_t count) {
        // Type '5' marks a directory in a tar header. A directory has no data, so the header alone
        // is the whole entry and can simply be repeated.
        const std::string skipped = test_support::ustar_header("../skipped/", 0, '5');
        std::string tar;
        for (std::uint64_t i = 0; i < count; ++i) tar += skipped;
        // Tar works in blocks of 512 bytes: the one byte "l" is padded with 511 zeros, and two
        // blocks of zeros, 1024 bytes, end the archive.
        tar += test_support::ustar_header("last", 1) + "l" + std::string(511, '\0') + std::string(1024, '\0');
        return test_support::gzip(tar);
    };
    struct Case {
        const char* name;
        Unpacker unpacker;
        test_support::ArchiveFormat format;
        std::string archive;
        bool fits;
        std::vector<std::string> written;  // what the directory holds afterwards
    };
    // Four entries against a limit of 3. In a tar.gz the fourth is met only after the directory,
    // the file and the link are made, so just the hard link "h" is missing. Without it the three
    // entries fit.
    const std::vector<ArchiveEntry> mixed{ArchiveEntry::directory("d/"), ArchiveEntry::file("d/a", "a"), ArchiveEntry::symlink("l", "d/a"),
                                          ArchiveEntry::hardlink("h", "d/a")};
    // The entry "./" takes the first of the three places, "a" and "b" the others, and "c" is
    // refused.
    const std::vector<ArchiveEntry> with_own_directory{ArchiveEntry::directory("./"), ArchiveEntry::file("a", "a"),
                                                       ArchiveEntry::file("b", "b"), ArchiveEntry::file("c", "c")};
    // The skipped entries and "last" are counted together: as many skipped ones as the limit put
    // "last" one past it, and one fewer makes it the last that fits.
    const Case cases[] = {
        {"runtime tar.gz: a directory, a file and links", runtime, TarGz, write_archive(mixed, TarGz), false, {"d", "d/a", "l"}},
        // A ZIP declares its entries in its central directory, which is read first: nothing is made.
        {"runtime zip: a directory, a file and links", runtime, Zip, write_archive(mixed, Zip), false, {}},
        {"runtime: the target directory itself", runtime, TarGz, write_archive(with_own_directory, TarGz), false, {"a", "b"}},
        {"runtime: exactly at the limit", runtime, Zip, write_archive({mixed.begin(), mixed.end() - 1}, Zip), true, {"d", "d/a", "l"}},
        {"update: past the limit", update, TarGz, skipped_then_last_tar_gz(kUpdateUnpackLimits.entries), false, {}},
        {"update: at the limit", update, TarGz, skipped_then_last_tar_gz(kUpdateUnpackLimits.entries - 1), true, {"last"}},
        {"natives: past the limit", natives, Zip, skipped_then_last_zip(kNativesUnpackLimits.entries), false, {}},
        {"natives: at the limit", natives, Zip, skipped_then_last_zip(kNativesUnpackLimits.entries - 1), true, {"last"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        test_support::TempDir temp;
        const fs::path archive = temp / (c.format == Zip ? "archive.zip" : "archive.tar.gz");
        const fs::path dir = temp / "out";
        fs::create_directory(dir);
        test_support::write_all(archive, c.archive);

        const Status unpacked = c.unpacker(archive, dir);

        EXPECT_EQ(unpacked.ok(), c.fits) << (unpacked.ok() ? "" : unpacked.error().full_description());
        if (!c.fits && !unpacked.ok()) {
            EXPECT_TRUE(unpacked.error().is(ArchiveError::TooLarge)) << unpacked.error().full_description();
        }
        EXPECT_EQ(tree(dir), c.written);
        EXPECT_FALSE(fs::exists(temp / "skipped"));
    }
}

// A stop while a file is written ends the unpacking at the file's next block, not at its end. The
// archive comes through a pipe, and the stop comes while the reader waits for the rest of the
// file; the rest never comes (the pipe closes), which a reader that writes on would report as a
// damaged archive.
TEST(Unpack, AStopEndsItInsideAFile) {
    test_support::TempDir temp;
    const fs::path pipe_path = temp / "archive.tar.gz";
    ASSERT_EQ(::mkfifo(pipe_path.c_str(), 0600), 0);
    const fs::path dest = temp / "out";
    fs::create_directory(dest);
    std::string data(8 << 20, '\0');  // bytes that do not compress, so the archive's start holds the file's
    std::uint32_t state = 1;
    // A fixed start value gives the same bytes in each run. The top 8 bits are taken because the
    // low bits of such a generator repeat after short cycles: the lowest 8 would recur after 256
    // bytes and compress well.
    for (char& c : data) c = static_cast<char>((state = state * 1664525U + 1013904223U) >> 24);
    const std::string archive = write_archive({ArchiveEntry::file("big", data)});

    // The reader may close the pipe before all is written: the write fails instead of ending the test.
    struct IgnoredSigpipe {
        struct sigaction old {};
        IgnoredSigpipe() {
            struct sigaction ignore {};
            ignore.sa_handler = SIG_IGN;
            ::sigaction(SIGPIPE, &ignore, &old);
        }
        ~IgnoredSigpipe() { ::sigaction(SIGPIPE, &old, nullptr); }
    } const ignored;
    std::stop_source stop;
    std::optional<Status> result;
    // The thread uses `stop` and `result` by reference, so both are declared before it and outlive
    // it. On an early exit `pipe`, declared after it, is closed first; that ends the input, so the
    // join in the thread's destructor does not wait for more bytes.
    std::jthread reader([&] { result.emplace(unpack(pipe_path, ArchiveFormat::TarGz, dest, kRuntimeUnpackLimits, stop.get_token())); });
    // Opening a FIFO for writing blocks until someone opens it for reading, so the reader has to
    // be running already.
    files::FileDescriptor pipe(::open(pipe_path.c_str(), O_WRONLY | O_CLOEXEC));
    ASSERT_TRUE(pipe.valid());
    // This is the first 1 MiB of roughly 8. A pipe holds much less by default, so the call returns
    // only when the reader has taken most of it.
    ASSERT_TRUE(files::write_all(pipe.get(), std::string_view(archive).substr(0, 1 << 20)).ok());
    // Waits until part of the file is on disk, which shows that the reader is inside the entry.
    // While "big" does not exist, file_size returns the largest value, which is above 0, so the
    // error code has to be checked as well.
    ASSERT_TRUE(test_support::eventually([&] {
        std::error_code ec;
        return fs::file_size(dest / "big", ec) > 0 && !ec;
    }));
    // The stop comes before the next 64 KiB, which wake a reader waiting on the pipe and let it
    // notice. The outcome of that write is ignored, as the reader may have closed its end by then.
    stop.request_stop();
    (void)files::write_all(pipe.get(), std::string_view(archive).substr(1 << 20, 64 << 10));
    pipe.close();
    // The result may be read only after the join: until then the reader may still be writing it.
    reader.join();
    ASSERT_FALSE(result->ok());
    EXPECT_TRUE(result->error().is(runtime::RuntimeError::Cancelled)) << result->error().full_description();
}

// The lambda names the instances, so a failure shows "Zip" or "TarGz" instead of an index.
INSTANTIATE_TEST_SUITE_P(BothFormats, UnpackTest, ::testing::Values(test_support::ArchiveFormat::TarGz, test_support::ArchiveFormat::Zip),
                         [](const auto& test) { return test.param == test_support::ArchiveFormat::Zip ? "Zip" : "TarGz"; });

}  // namespace
}  // namespace shared::archive
