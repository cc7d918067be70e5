/*
 * Checks how a list of tasks runs on a runtime under a limit on concurrency, with progress
 * reported along the way, and how a single blocking call is handed to the pool. Every test gets a
 * fresh runtime and a progress object that records its calls, so the exact sequence can be
 * compared: success and a task's error both end in "finish", a stop by the caller does not. Tasks
 * hold references to locals of the test, so the run must not return while one of them is still
 * working.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <latch>
#include <thread>

#include "progress/run_tasks.hpp"
#include "runtime/cancelled.hpp"
#include "support/eventually.hpp"
#include "support/recording_progress.hpp"

namespace shared::progress {
namespace {

using test_support::counted_calls;
using test_support::RecordingProgress;
using namespace std::chrono_literals;

class RunTasksTest : public ::testing::Test {
protected:
    runtime::Runtime runtime_{"test"};
    RecordingProgress progress_;
};

TEST_F(RunTasksTest, ResultsFollowTaskOrderWhateverOrderTheyFinishIn) {
    // Task i waits for task i+1 to finish, so they complete in reverse order.
    constexpr int kTasks = 4;
    // A latch can be neither copied nor moved, so the vector holds pointers to them.
    std::vector<std::unique_ptr<std::latch>> finished;
    for (int i = 0; i < kTasks; ++i) finished.push_back(std::make_unique<std::latch>(1));
    std::vector<Task<int>> tasks;
    for (int i = 0; i < kTasks; ++i) {
        tasks.push_back([&, i](const runtime::TaskContext&) -> Result<int> {
            if (i + 1 < kTasks) finished[i + 1]->wait();
            finished[i]->count_down();
            return i * 10;
        });
    }
    // The limit equals the number of tasks because each one but the last waits for its successor.
    // With a lower limit the running tasks could wait for one that never gets to start.
    const auto results = run_tasks_with_progress(runtime_.context(), std::move(tasks), kTasks, progress_);
    ASSERT_TRUE(results.ok());
    EXPECT_EQ(*results, (std::vector<int>{0, 10, 20, 30}));
    EXPECT_EQ(progress_.calls(), counted_calls(kTasks, {"finish"}));
}

TEST_F(RunTasksTest, NeverRunsMoreThanTheLimitAtOnce) {
    constexpr std::size_t kLimit = 3;
    std::atomic<std::size_t> running{0};
    std::atomic<std::size_t> peak{0};
    std::atomic<bool> released{false};
    std::vector<Task<int>> tasks;
    for (int i = 0; i < 10; ++i) {
        tasks.push_back([&](const runtime::TaskContext&) -> Result<int> {
            const std::size_t now = ++running;
            std::size_t seen = peak.load();
            // Raises the peak to now unless it is already as high. A failed exchange reloads seen:
            // with now at 2, if another task stores 3 meanwhile, seen becomes 3 and the loop ends.
            while (now > seen && !peak.compare_exchange_weak(seen, now)) {}
            while (!released) std::this_thread::sleep_for(1ms);
            --running;
            return 0;
        });
    }
    // The run blocks the test's own thread and the tasks spin until released, so the release has
    // to come from another thread.
    std::jthread releaser([&] {
        // Once the first tasks fill the limit, give a fourth one the chance to start wrongly.
        test_support::eventually([&] { return running >= kLimit; });
        std::this_thread::sleep_for(50ms);
        released = true;
    });
    ASSERT_TRUE(run_tasks_with_progress(runtime_.context(), std::move(tasks), kLimit, progress_).ok());
    // Equality checks both sides: the limit is never passed, and it is also fully used.
    EXPECT_EQ(peak.load(), kLimit);
}

TEST_F(RunTasksTest, TheFirstErrorEndsTheRunAndStartsNothingMore) {
    std::atomic<int> started{0};
    std::vector<Task<int>> tasks;
    for (int i = 0; i < 5; ++i) {
        tasks.push_back([&, i](const runtime::TaskContext&) -> Result<int> {
            ++started;
            if (i == 1) return Error("task 1 failed");
            return i;
        });
    }
    // A limit of 1 makes the order certain: task 0 succeeds and is counted, task 1 fails
    // uncounted, and the other three never start.
    const auto results = run_tasks_with_progress(runtime_.context(), std::move(tasks), 1, progress_);
    ASSERT_FALSE(results.ok());
    EXPECT_EQ(results.error().message(), "task 1 failed");
    EXPECT_EQ(started.load(), 2);
    EXPECT_EQ(progress_.calls(), (std::vector<std::string>{"set_length(5)", "inc(1)", "finish"}));
}

TEST_F(RunTasksTest, AnErrorStopsTheRunningSiblingsAndWaitsForThem) {
    std::atomic<bool> sibling_done{false};
    std::vector<Task<int>> tasks;
    tasks.push_back([&](const runtime::TaskContext& task) -> Result<int> {
        // Wakes early once the sibling's error requests a stop; otherwise it would sleep for the
        // full 30 s and break the 10 s bound below.
        runtime::sleep_for(30s, task.stop_token());
        sibling_done = true;
        // This later Cancelled must not take the place of "disk full", the error that caused it.
        return runtime::RuntimeError::Cancelled;
    });
    tasks.push_back([](const runtime::TaskContext&) -> Result<int> {
        // The pause gives the sleeping task time to start, so there is a running sibling to stop.
        std::this_thread::sleep_for(20ms);
        return Error("disk full");
    });
    const auto started = std::chrono::steady_clock::now();
    const auto results = run_tasks_with_progress(runtime_.context(), std::move(tasks), 2, progress_);
    ASSERT_FALSE(results.ok());
    EXPECT_EQ(results.error().message(), "disk full");
    // The flag is set only after the sleep ends, so finding it true here shows that the run waited
    // for its sibling.
    EXPECT_TRUE(sibling_done.load());
    EXPECT_LT(std::chrono::steady_clock::now() - started, 10s);
    EXPECT_EQ(progress_.calls(), (std::vector<std::string>{"set_length(2)", "finish"}));
}

TEST_F(RunTasksTest, StoppingTheCallerCancelsTheRun) {
    std::stop_source caller;
    std::vector<Task<int>> tasks;
    for (int i = 0; i < 3; ++i) {
        tasks.push_back([](const runtime::TaskContext& task) -> Result<int> {
            // sleep_for returns false when the stop cuts it short, which is the case the task
            // turns into Cancelled.
            if (!runtime::sleep_for(30s, task.stop_token())) return runtime::RuntimeError::Cancelled;
            return 0;
        });
    }
    std::jthread stopper([&] {
        std::this_thread::sleep_for(50ms);
        caller.request_stop();
    });
    const auto results = run_tasks_with_progress(runtime_.context(caller.get_token()), std::move(tasks), 2, progress_);
    ASSERT_FALSE(results.ok());
    EXPECT_TRUE(results.error().is(runtime::RuntimeError::Cancelled));
    // No task was completed, and a cancelled run leaves the bar without "finish", unlike one that
    // failed.
    EXPECT_EQ(progress_.calls(), (std::vector<std::string>{"set_length(3)"}));
}

TEST_F(RunTasksTest, NoTasksGiveAnEmptyListAndAFinishedBar) {
    const auto results = run_tasks_with_progress(runtime_.context(), std::vector<Task<int>>{}, 4, progress_);
    ASSERT_TRUE(results.ok());
    EXPECT_TRUE(results->empty());
    EXPECT_EQ(progress_.calls(), (std::vector<std::string>{"set_length(0)", "finish"}));
}

TEST_F(RunTasksTest, BlockingWorkRunsOnThePoolAndHandsBackItsResult) {
    const auto caller = std::this_thread::get_id();
    // The work returns the id of the thread it runs on, which must differ from the caller's.
    const auto value = run_blocking<std::thread::id>(runtime_.context(), [] { return std::this_thread::get_id(); });
    ASSERT_TRUE(value.ok());
    EXPECT_NE(*value, caller);
    const Status failed = run_blocking<void>(runtime_.context(), [] { return Status(Error("disk full")); });
    EXPECT_EQ(failed.error().message(), "disk full");

    std::stop_source stop;
    // The stop is requested before the call, so the work must be refused without ever being
    // started.
    stop.request_stop();
    bool ran = false;
    const Status cancelled = run_blocking<void>(runtime_.context(stop.get_token()), [&] {
        ran = true;
        return Status();
    });
    EXPECT_TRUE(cancelled.error().is(runtime::RuntimeError::Cancelled));
    EXPECT_FALSE(ran);
}

}  // namespace
}  // namespace shared::progress
