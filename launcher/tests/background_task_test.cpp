#include "tasks/background_task.hpp"

#include <algorithm>
#include <atomic>
#include <latch>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>

#include <gtest/gtest.h>

#include "support/eventually.hpp"

namespace {

using launcher::tasks::BackgroundTask;
using shared::runtime::Runtime;
using shared::runtime::TaskContext;
using test_support::eventually;

constexpr auto kForever = std::chrono::hours(1);

// A runtime and a callback that counts its calls, as the window's repaint request would.
struct BackgroundTaskTest : ::testing::Test {
    std::atomic<int> callbacks = 0;
    std::unique_ptr<Runtime> runtime = std::make_unique<Runtime>("test");

    template <class T, class Work>
    BackgroundTask<T> start(Work work) {
        return BackgroundTask<T>::with_callback(std::move(work), *runtime, [this] { ++callbacks; });
    }
};

// Work that waits for its token, saying when it started and when it saw the token.
struct Sleeper {
    std::atomic<bool> started = false;
    std::atomic<bool> stopped = false;

    auto work() {
        return [this](TaskContext context) {
            started = true;
            stopped = !shared::runtime::sleep_for(kForever, context.stop_token());
            return 0;
        };
    }
};

TEST_F(BackgroundTaskTest, HandsTheFinishedValueOverOnce) {
    auto task = start<std::string>([](TaskContext) { return std::string("manifest"); });
    ASSERT_TRUE(eventually([&] { return callbacks == 1; }));
    // The callback ran after the result was stored, so the frame it asks for finds it.
    ASSERT_TRUE(task.has_result());
    auto result = task.take_result();
    ASSERT_TRUE(result.is_finished());
    EXPECT_EQ(result.value(), "manifest");
    EXPECT_FALSE(task.has_result());
    try {
        task.take_result();
        FAIL() << "an empty slot must not give a result";
    } catch (const std::logic_error& e) {
        EXPECT_STREQ(e.what(), "Check has_result before calling take_result");
    }
    EXPECT_EQ(callbacks, 1);
}

TEST_F(BackgroundTaskTest, CancelWhileRunningStoresCancelled) {
    Sleeper sleeper;
    auto task = start<int>(sleeper.work());
    ASSERT_TRUE(eventually([&] { return sleeper.started.load(); }));
    EXPECT_FALSE(task.has_result());  // running work leaves the slot empty
    task.cancel();
    // Stored by cancel() itself, without waiting for the work.
    ASSERT_TRUE(task.has_result());
    EXPECT_TRUE(task.take_result().is_cancelled());
    EXPECT_EQ(callbacks, 1);
    ASSERT_TRUE(eventually([&] { return sleeper.stopped.load(); }));
    task.cancel();
    EXPECT_EQ(callbacks, 1);
}

TEST_F(BackgroundTaskTest, ALateValueOfCancelledWorkIsDropped) {
    // Work that ignores its token until the test lets it go, then produces a value.
    std::latch gate(1);
    auto value = std::make_shared<int>(7);
    std::weak_ptr<int> watched = value;
    auto task = start<std::shared_ptr<int>>([&gate, value = std::move(value)](TaskContext) mutable {
        gate.wait();
        return std::move(value);
    });
    task.cancel();
    ASSERT_TRUE(task.has_result());
    gate.count_down();
    // The value was made and dropped again by the task, not stored.
    ASSERT_TRUE(eventually([&] { return watched.expired(); }));
    auto result = task.take_result();
    EXPECT_TRUE(result.is_cancelled());
    EXPECT_FALSE(task.has_result());
    EXPECT_EQ(callbacks, 1);
}

TEST_F(BackgroundTaskTest, CancelAfterFinishingKeepsTheValue) {
    auto task = start<int>([](TaskContext) { return 5; });
    ASSERT_TRUE(eventually([&] { return task.has_result(); }));
    task.cancel();
    auto result = task.take_result();
    ASSERT_TRUE(result.is_finished());
    EXPECT_EQ(result.value(), 5);
    EXPECT_EQ(callbacks, 1);
}

TEST_F(BackgroundTaskTest, DroppingOrReplacingTheHandleCancelsItsWork) {
    Sleeper first, second;
    std::optional<BackgroundTask<int>> field;
    field = start<int>(first.work());
    ASSERT_TRUE(eventually([&] { return first.started.load(); }));
    // Starting the same kind of work again replaces, and so cancels, the first task.
    field = start<int>(second.work());
    ASSERT_TRUE(eventually([&] { return first.stopped && second.started; }));
    EXPECT_FALSE(field->has_result());
    field.reset();
    ASSERT_TRUE(eventually([&] { return second.stopped.load(); }));
    EXPECT_EQ(callbacks, 2);
}

TEST_F(BackgroundTaskTest, RuntimeShutdownCancelsRunningTasks) {
    Sleeper sleepers[3];
    std::vector<BackgroundTask<int>> tasks;
    for (auto& sleeper : sleepers) tasks.push_back(start<int>(sleeper.work()));
    ASSERT_TRUE(eventually([&] { return std::ranges::all_of(sleepers, [](auto& s) { return s.started.load(); }); }));
    runtime.reset();  // returns because every task's work honours its token
    for (int i = 0; i < 3; ++i) {
        EXPECT_TRUE(sleepers[i].stopped);
        ASSERT_TRUE(tasks[i].has_result());
        EXPECT_TRUE(tasks[i].take_result().is_cancelled());
    }
    EXPECT_EQ(callbacks, 3);
}

}  // namespace
