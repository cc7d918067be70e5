/*
 * Checks file reads and writes against real files in a temporary directory. The write and copy
 * tests look at two things together: the target's bytes, and the directory's full listing from
 * names_in, which would show a temporary sibling left behind. The reading tests put unsuitable
 * bytes or file types at a path and check which kind of error comes back. The last test separates
 * the leftovers of atomic writes from files whose names only look alike.
 */
#include <gtest/gtest.h>

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>

#include "files/file_io.hpp"
#include "support/temp_dir.hpp"

namespace shared::files {
namespace {

namespace fs = std::filesystem;
using test_support::TempDir;

// Iteration order is unspecified, so the names are sorted to compare with a fixed list; entries
// starting with a dot are included, which is how a leftover would show.
std::vector<std::string> names_in(const fs::path& dir) {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(dir)) names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

TEST(AtomicWrite, ReplacesTheTargetAndLeavesNoSibling) {
    TempDir dir;
    test_support::write_all(dir / "doc.json", "old content that is longer");
    ASSERT_TRUE(write_file_atomically(dir / "doc.json", "new").ok());
    EXPECT_EQ(test_support::read_all(dir / "doc.json"), "new");
    EXPECT_EQ(names_in(dir.path()), std::vector<std::string>{"doc.json"});
}

TEST(AtomicWrite, AFailedWriteKeepsWhatWasThere) {
    TempDir dir;
    fs::create_directory(dir / "occupied");  // a directory cannot be replaced by a file
    test_support::write_all(dir / "occupied/keep", "kept");
    // Whatever temporary file the attempt made must be gone again after the failure, which the
    // listing of the parent directory below checks.
    const auto written = write_file_atomically(dir / "occupied", "data");
    ASSERT_FALSE(written.ok());
    EXPECT_TRUE(written.error().system_code().has_value());
    EXPECT_EQ(test_support::read_all(dir / "occupied/keep"), "kept");
    EXPECT_EQ(names_in(dir.path()), std::vector<std::string>{"occupied"});

    EXPECT_FALSE(write_file_atomically(dir / "missing-dir/doc.json", "data").ok());
}

TEST(AtomicCopy, ReplacesTheTargetWithTheSourcesBytesAndMode) {
    TempDir dir;
    const std::string bytes(200000, '\x7f');  // more than one read
    test_support::write_all(dir / "from.jar", bytes);
    fs::permissions(dir / "from.jar", fs::perms::owner_read | fs::perms::owner_write | fs::perms::owner_exec);
    test_support::write_all(dir / "to.jar", "old");
    ASSERT_TRUE(copy_file_atomically(dir / "from.jar", dir / "to.jar").ok());
    EXPECT_EQ(test_support::read_all(dir / "to.jar"), bytes);
    EXPECT_EQ(fs::status(dir / "to.jar").permissions() & fs::perms::owner_exec, fs::perms::owner_exec);

    const auto missing = copy_file_atomically(dir / "absent.jar", dir / "to.jar");
    ASSERT_FALSE(missing.ok());
    EXPECT_EQ(missing.error().system_code(), std::make_error_code(std::errc::no_such_file_or_directory));
    EXPECT_EQ(test_support::read_all(dir / "to.jar"), bytes);
    EXPECT_EQ(names_in(dir.path()), (std::vector<std::string>{"from.jar", "to.jar"}));
}

TEST(ReadText, RefusesBytesThatAreNotUtf8) {
    TempDir dir;
    test_support::write_all(dir / "good", "Русский");
    // The bytes FF and FE occur nowhere in valid UTF-8, so this text is bad from its first byte.
    test_support::write_all(dir / "bad", "\xFF\xFE");
    EXPECT_EQ(read_text_file(dir / "good").value(), "Русский");
    EXPECT_EQ(read_text_file(dir / "bad").error().message(), "stream did not contain valid UTF-8");
    EXPECT_EQ(read_file(dir / "absent").error().system_code(), std::make_error_code(std::errc::no_such_file_or_directory));
}

// What stands at a stored file's name can neither hang the reader nor feed it without end.
TEST(ReadStoredFile, ReadsOnlyARegularFileWithinTheLimit) {
    TempDir dir;
    test_support::write_all(dir / "ten", "0123456789");
    fs::create_symlink(dir / "ten", dir / "link-to-file");
    ASSERT_EQ(::mkfifo((dir / "fifo").c_str(), 0600), 0);  // no writer: a blocking open would wait for ever
    fs::create_symlink("/dev/zero", dir / "zero");
    fs::create_directory(dir / "directory");
    // Binding alone creates the socket's entry in the file system, so nothing has to listen or
    // connect.
    const int listener = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const std::string socket_path = (dir / "socket").string();
    // sun_path is a fixed array. Strictly less leaves room for the terminating zero that the copy
    // below takes along with its size() + 1.
    ASSERT_LT(socket_path.size(), sizeof address.sun_path);
    std::memcpy(address.sun_path, socket_path.c_str(), socket_path.size() + 1);
    ASSERT_EQ(::bind(listener, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);

    // One expected outcome: each row below fills exactly one of content, refused and system, and
    // the loop checks the one that is set.
    struct Case {
        const char* name;
        std::size_t limit;
        std::optional<std::string> content;
        std::optional<StoredFileError> refused;
        std::optional<std::errc> system;
    };
    // The limit is inclusive: ten bytes pass with limit 10 and are TooLarge with 9. Links are
    // followed before the type is judged, so a link to a file is read and the link to /dev/zero is
    // refused as a device. A directory gives the system's own error instead of NotRegularFile.
    const Case cases[] = {
        {"ten", 10, "0123456789", {}, {}},
        {"link-to-file", 10, "0123456789", {}, {}},
        {"ten", 9, {}, StoredFileError::TooLarge, {}},
        {"fifo", 10, {}, StoredFileError::NotRegularFile, {}},
        {"zero", 10, {}, StoredFileError::NotRegularFile, {}},
        {"socket", 10, {}, StoredFileError::NotRegularFile, {}},
        {"directory", 10, {}, {}, std::errc::is_a_directory},
        {"absent", 10, {}, {}, std::errc::no_such_file_or_directory},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto read = read_stored_file(dir / c.name, c.limit);
        if (c.content) {
            ASSERT_TRUE(read.ok()) << read.error().full_description();
            EXPECT_EQ(*read, *c.content);
            continue;
        }
        ASSERT_FALSE(read.ok());
        if (c.refused) {
            EXPECT_TRUE(read.error().is(*c.refused)) << read.error().full_description();
        }
        if (c.system) {
            EXPECT_EQ(read.error().system_code(), std::make_error_code(*c.system));
        }
    }
    ::close(listener);

    test_support::write_all(dir / "bad", "\xFF\xFE");
    EXPECT_TRUE(read_stored_text(dir / "bad", 10).error().is(StoredFileError::NotText));
    EXPECT_EQ(read_stored_text(dir / "ten", 10).value(), "0123456789");
}

TEST(AtomicWriteLeftovers, OnlyTheSiblingsOfThatFileGo) {
    TempDir dir;
    // A leftover's name is a dot, the file's name, a dot, twelve lower-case hex digits and .tmp;
    // the names kept below miss that form.
    const std::string leftovers[] = {".doc.json.0123456789ab.tmp", ".doc.json.ffffffffffff.tmp"};
    const std::string kept[] = {
        "doc.json",
        "doc.json.tmp",                    // a download's, not a save's
        ".doc.json.tmp",                   // no digits
        ".doc.json.0123456789AB.tmp",      // not the writer's digits
        ".doc.json.0123456789a.tmp",       // one digit short
        ".doc.json.0123456789abc.tmp",     // one too many
        ".other.json.0123456789ab.tmp",    // another file's
        ".doc.json.0123456789ab.tmp.keep",
    };
    for (const std::string& name : leftovers) test_support::write_all(dir / name, "token");
    for (const std::string& name : kept) test_support::write_all(dir / name, "kept");
    test_support::write_all(dir / "outside", "the player's");
    fs::create_symlink(dir / "outside", dir / ".doc.json.aaaaaaaaaaaa.tmp");  // only what a save makes: a file
    fs::create_directory(dir / ".doc.json.bbbbbbbbbbbb.tmp");

    // The order of removal is not relied on, so the result is sorted; leftovers is already in that
    // order, as 0 sorts before f.
    auto removed = remove_atomic_write_leftovers(dir / "doc.json").value();
    std::sort(removed.begin(), removed.end());
    EXPECT_EQ(removed, (std::vector<fs::path>{dir / leftovers[0], dir / leftovers[1]}));
    std::vector<std::string> expected(std::begin(kept), std::end(kept));
    expected.insert(expected.end(), {"outside", ".doc.json.aaaaaaaaaaaa.tmp", ".doc.json.bbbbbbbbbbbb.tmp"});
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(names_in(dir.path()), expected);
    // A directory that does not exist has no leftovers, which is success with an empty list.
    EXPECT_TRUE(remove_atomic_write_leftovers(dir / "missing/doc.json").value().empty());

    // The reverse of the naming: dropping the leading dot and the 17 characters of
    // .0123456789ab.tmp leaves the target's name. In the second call nothing is left between the
    // dots, so there is no target.
    EXPECT_EQ(atomic_write_target(".auth_data.json.0123456789ab.tmp"), "auth_data.json");
    EXPECT_EQ(atomic_write_target("..0123456789ab.tmp"), std::nullopt);
}

}  // namespace
}  // namespace shared::files
