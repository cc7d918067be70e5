#include <gtest/gtest.h>

#include <algorithm>

#include "files/file_io.hpp"
#include "support/temp_dir.hpp"

namespace shared::files {
namespace {

namespace fs = std::filesystem;
using test_support::TempDir;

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
    test_support::write_all(dir / "bad", "\xFF\xFE");
    EXPECT_EQ(read_text_file(dir / "good").value(), "Русский");
    EXPECT_EQ(read_text_file(dir / "bad").error().message(), "stream did not contain valid UTF-8");
    EXPECT_EQ(read_file(dir / "absent").error().system_code(), std::make_error_code(std::errc::no_such_file_or_directory));
}

}  // namespace
}  // namespace shared::files
