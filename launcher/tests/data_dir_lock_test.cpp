#include "utils/data_dir_lock.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <optional>
#include <string>

#include <gtest/gtest.h>

#include <build_settings.hpp>

#include "support/temp_dir.hpp"

namespace launcher::utils {
namespace {

using shared::files::FileDescriptor;

bool held_by_another(const std::filesystem::path& dir) {
    const auto taken = DataDirLock::acquire(dir);
    return !taken && taken.error().is(DataDirLockError::Held);
}

// Every acquisition opens the file anew, so two in one process exclude each other as two
// launchers do. A lock handed on (the same open file, as a self-update hands it to the new copy)
// is held at once and stays until its last holder lets go.
TEST(DataDirLock, OneHolderAtATimeAndAHandedOnLockStaysWithItsLastHolder) {
    test_support::TempDir dir;
    std::optional<DataDirLock> first;
    {
        auto taken = DataDirLock::acquire(dir.path());
        ASSERT_TRUE(taken) << taken.error().full_description();
        first.emplace(std::move(taken).value());
    }
    EXPECT_TRUE(held_by_another(dir.path()));

    auto adopted = DataDirLock::adopt(dir.path(), FileDescriptor(::dup(first->descriptor())));
    ASSERT_TRUE(adopted) << adopted.error().full_description();
    first.reset();
    EXPECT_TRUE(held_by_another(dir.path()));
    adopted = shared::Error("let go");
    EXPECT_TRUE(DataDirLock::acquire(dir.path()));
}

// A descriptor of any other file is not taken for the lock: the lock is taken anew, and refused
// while another launcher holds it.
TEST(DataDirLock, AHandedDescriptorOfAnotherFileIsNotTakenForTheLock) {
    test_support::TempDir dir;
    const auto other = [&] { return FileDescriptor(::open((dir / "other").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600)); };
    {
        auto adopted = DataDirLock::adopt(dir.path(), other());
        ASSERT_TRUE(adopted) << adopted.error().full_description();
        EXPECT_TRUE(held_by_another(dir.path()));
        const auto again = DataDirLock::adopt(dir.path(), other());
        ASSERT_FALSE(again);
        EXPECT_TRUE(again.error().is(DataDirLockError::Held));
    }
    EXPECT_TRUE(DataDirLock::adopt(dir.path(), FileDescriptor()));
}

TEST(DataDirLock, AMissingDirectoryIsAFailureNotAHeldLock) {
    test_support::TempDir dir;
    const auto lock = DataDirLock::acquire(dir / "missing");
    ASSERT_FALSE(lock);
    EXPECT_FALSE(lock.error().is(DataDirLockError::Held));
    EXPECT_FALSE(lock.error().is(DataDirLockError::Unsupported));
}

// Only a file system that cannot lock at all lets the launcher run without the lock.
TEST(DataDirLock, AFileSystemWithoutLocksIsToldApartFromOtherFailures) {
#if !LAUNCHER_SETTINGS_FROM_ENVIRONMENT
    GTEST_SKIP() << "the failure is injected only in a build with -DLAUNCHER_SETTINGS_FROM_ENVIRONMENT=ON";
#endif
    struct Case {
        int error;
        bool unsupported;
    };
    for (const Case& c : {Case{ENOLCK, true}, Case{EOPNOTSUPP, true}, Case{EIO, false}, Case{EBADF, false}}) {
        SCOPED_TRACE(c.error);
        test_support::TempDir dir;
        test_support::ScopedEnv injected("LAUNCHER_DATA_DIR_LOCK_ERRNO", std::to_string(c.error));
        const auto lock = DataDirLock::acquire(dir.path());
        ASSERT_FALSE(lock);
        EXPECT_EQ(lock.error().is(DataDirLockError::Unsupported), c.unsupported);
        EXPECT_FALSE(lock.error().is(DataDirLockError::Held));
        EXPECT_EQ(lock.error().system_code(), std::error_code(c.error, std::generic_category())) << lock.error().full_description();
    }
}

}  // namespace
}  // namespace launcher::utils
