#include "utils/data_dir_lock.hpp"

#include <chrono>
#include <thread>

#include <gtest/gtest.h>

#include "support/temp_dir.hpp"

namespace launcher::utils {
namespace {

using namespace std::chrono_literals;

// Every acquisition opens the file anew, so two in one process exclude each other as two
// launchers do.
TEST(DataDirLock, OneHolderAtATimeAndTheWaitingOneGetsItWhenReleased) {
    test_support::TempDir dir;
    auto first = DataDirLock::acquire(dir.path());
    ASSERT_TRUE(first) << first.error().full_description();

    const auto second = DataDirLock::acquire(dir.path(), 100ms);
    ASSERT_FALSE(second);
    EXPECT_TRUE(second.error().is(DataDirLockError::Held));

    // A waiting launcher gets the lock once the holder lets go, whenever that happens.
    std::thread waiting([&] {
        auto taken = DataDirLock::acquire(dir.path(), 60s);
        EXPECT_TRUE(taken) << taken.error().full_description();
    });
    first->release();
    waiting.join();

    ASSERT_TRUE(first->reacquire(0ms));
    EXPECT_TRUE(first->held());
    EXPECT_FALSE(DataDirLock::acquire(dir.path()));
}

TEST(DataDirLock, AMissingDirectoryIsAFailureNotAHeldLock) {
    test_support::TempDir dir;
    const auto lock = DataDirLock::acquire(dir / "missing");
    ASSERT_FALSE(lock);
    EXPECT_FALSE(lock.error().is(DataDirLockError::Held));
}

}  // namespace
}  // namespace launcher::utils
