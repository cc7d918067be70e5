/*
 * Checks where the launcher's data directory and its temporary directory are placed, and that the
 * latter belongs to the user alone. The tests build their trees inside a TempDir and point
 * XDG_DATA_HOME, HOME or TMPDIR at them with ScopedEnv, so the user's own directories stay out of
 * play. Results are read back from disk with mode_of and the filesystem calls.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include "support/temp_dir.hpp"
#include "utils/data_dirs.hpp"

namespace launcher::utils {
namespace {

namespace fs = std::filesystem;
using test_support::ScopedEnv;
using test_support::TempDir;

// lstat looks at a link itself, not its target, and the mask drops the file type, so a directory
// with mode 040700 gives 0700. When lstat fails, the zeroed info gives 0, which matches no mode
// expected here.
mode_t mode_of(const fs::path& path) {
    struct stat info {};
    ::lstat(path.c_str(), &info);
    return info.st_mode & 0777;
}

TEST(DataDir, CreatedWhenMissingAndReturnedAsItIsOtherwise) {
    TempDir home;
    ScopedEnv xdg("XDG_DATA_HOME", (home / "share").string());
    EXPECT_EQ(get_data_dir().value(), home / "share/sorvel_launcher");
    EXPECT_TRUE(fs::is_directory(home / "share/sorvel_launcher"));

    TempDir other;
    ScopedEnv xdg_file("XDG_DATA_HOME", other.path().string());
    // A regular file stands at the directory's path: get_data_dir still succeeds with that path
    // and leaves the file as it is.
    test_support::write_all(other / "sorvel_launcher", "a file in the way");
    EXPECT_EQ(get_data_dir().value(), other / "sorvel_launcher");
    EXPECT_TRUE(fs::is_regular_file(other / "sorvel_launcher"));
}

TEST(DataDir, FallsBackToTheHomeDirectory) {
    TempDir home;
    ScopedEnv xdg("XDG_DATA_HOME", std::nullopt);
    ScopedEnv home_env("HOME", home.path().string());
    EXPECT_EQ(data_dir_path().value(), home / ".local/share/sorvel_launcher");
}

TEST(TempDir, IsPrivateToTheUser) {
    TempDir root;
    const fs::path dir = root / "sorvel_launcher-test";
    ASSERT_TRUE(private_temp_dir(dir).ok());
    EXPECT_TRUE(fs::is_directory(dir));
    EXPECT_EQ(mode_of(dir), 0700U);

    ::chmod(dir.c_str(), 0755);
    ASSERT_TRUE(private_temp_dir(dir).ok());  // an existing one of ours is tightened
    EXPECT_EQ(mode_of(dir), 0700U);

    ScopedEnv tmp("TMPDIR", root.path().string());
    const auto default_dir = get_temp_dir();
    ASSERT_TRUE(default_dir.ok());
    EXPECT_EQ(default_dir->parent_path(), root.path());
    EXPECT_TRUE(default_dir->filename().string().starts_with("sorvel_launcher-"));
}

TEST(TempDir, RefusesALinkOrADirectoryOfAnotherUser) {
    TempDir root;
    fs::create_directory(root / "target");
    fs::create_directory_symlink(root / "target", root / "link");
    const auto linked = private_temp_dir(root / "link");
    ASSERT_FALSE(linked.ok());
    EXPECT_NE(linked.error().message().find("symbolic link"), std::string::npos);

    // The link check above needs no special rights; giving a directory to another owner needs
    // root, so the skip stands here and not at the top.
    if (::geteuid() != 0) GTEST_SKIP() << "changing a directory's owner needs root";
    fs::create_directory(root / "foreign");
    ASSERT_EQ(::chown((root / "foreign").c_str(), 65534, 65534), 0);
    const auto foreign = private_temp_dir(root / "foreign");
    ASSERT_FALSE(foreign.ok());
    EXPECT_NE(foreign.error().message().find("another user"), std::string::npos);
}

}  // namespace
}  // namespace launcher::utils
