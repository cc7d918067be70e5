/*
 * Puts a thread pool, a task runtime and a channel under real threads and judges them by visible
 * effects: counters, thread ids, latches and reference counts. Progress on another thread is
 * awaited by polling, so a lost wake-up fails an assertion instead of hanging. Cancellation is
 * tested with sleeps of an hour, so that a prompt return can only come from a stop request. Jobs
 * refer to locals of their test, which therefore waits for their last write before it reads
 * results.
 */
#include "runtime/runtime.hpp"
#include "runtime/channel.hpp"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <latch>
#include <memory>
#include <mutex>
#include <set>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "support/eventually.hpp"

namespace {

using namespace std::chrono_literals;
using shared::runtime::Runtime;
using shared::runtime::TaskContext;
using shared::runtime::ThreadPool;
using test_support::eventually;

constexpr auto kForever = std::chrono::hours(1);

TEST(ThreadPool, GrowsUpToItsLimitAndNoFurther) {
    ThreadPool pool("test", 2);
    std::mutex mutex;
    std::set<std::thread::id> threads;
    std::atomic<int> running = 0, most_running = 0, done = 0;
    for (int i = 0; i < 8; ++i) {
        ASSERT_TRUE(pool.submit([&] {
            const int now = ++running;
            int seen = most_running.load();
            // Raises the maximum without losing a rival's update. If now is 2 and seen is 1 but
            // another job has just stored 2, the exchange fails, reloads seen as 2 and the loop
            // ends.
            while (now > seen && !most_running.compare_exchange_weak(seen, now)) {}
            {
                std::lock_guard lock(mutex);
                threads.insert(std::this_thread::get_id());
            }
            // Until both workers run, a job holds its worker: on a busy machine the first one could
            // otherwise finish every job before the second is scheduled. Then each job still
            // lasts a moment, room for a wrong third worker.
            eventually([&] { return most_running >= 2; });
            std::this_thread::sleep_for(5ms);
            --running;
            // Counted last: once done reads 8, no job touches the test's locals again.
            ++done;
        }));
    }
    ASSERT_TRUE(eventually([&] { return done == 8; }));
    EXPECT_EQ(most_running, 2);
    // Catches what the peak cannot: a worker replaced between jobs keeps the peak at 2 but can add
    // a third id.
    EXPECT_EQ(threads.size(), 2U);
}

TEST(ThreadPool, ShutdownDropsQueuedJobsAndWaitsForRunningOnes) {
    ThreadPool pool("test", 1);
    std::latch gate(1);
    std::atomic<bool> first_started = false, first_done = false, second_ran = false;
    ASSERT_TRUE(pool.submit([&] {
        first_started = true;
        gate.wait();
        first_done = true;
    }));
    // A first job still in the queue could be dropped by the shutdown instead of being waited for.
    ASSERT_TRUE(eventually([&] { return first_started.load(); }));
    auto capture = std::make_shared<int>(0);
    // Watches the queued job's capture without keeping it alive; the only strong reference moves
    // into the job below.
    std::weak_ptr<int> watched = capture;
    ASSERT_TRUE(pool.submit([&second_ran, capture = std::move(capture)] { second_ran = true; }));

    // Needs its own thread: shutdown waits for the running job, which waits for the gate that this
    // thread opens later.
    std::jthread closer([&] { pool.shutdown(); });
    // The queued job is dropped, with what it captured, while the running one still holds the
    // only worker.
    ASSERT_TRUE(eventually([&] { return watched.expired(); }));
    EXPECT_FALSE(pool.submit([] {}));
    gate.count_down();
    closer.join();
    // Read without polling, as the join shows that shutdown has returned and so must have waited
    // for this job.
    EXPECT_TRUE(first_done);
    EXPECT_FALSE(second_ran);
}

TEST(Runtime, RunsTasksConcurrentlyOnWorkers) {
    Runtime runtime("test");
    constexpr int kTasks = 16;  // more than the machine's cores: tasks block, they do not compute
    std::atomic<int> arrived = 0, released = 0;
    std::atomic<bool> off_caller = true;
    const auto caller = std::this_thread::get_id();
    for (int i = 0; i < kTasks; ++i) {
        runtime.spawn([&](TaskContext) {
            if (std::this_thread::get_id() == caller) off_caller = false;
            ++arrived;
            // Every task waits for all the others: this only ends if they all run at once.
            if (eventually([&] { return arrived == kTasks; })) ++released;
        });
    }
    ASSERT_TRUE(eventually([&] { return released == kTasks; }));
    EXPECT_TRUE(off_caller);
}

TEST(Runtime, TaskTokenAndBlockingPoolHonourCancellation) {
    Runtime runtime("test");
    std::stop_source task_stop;
    std::atomic<bool> blocking_stopped = false, task_stopped = false;
    runtime.spawn(
        [&](TaskContext context) {
            std::latch finished(1);
            context.blocking_pool().submit([&] {
                blocking_stopped = !shared::runtime::sleep_for(kForever, context.stop_token());
                finished.count_down();
            });
            // The job uses this latch on the task's stack, so the task may not return before the
            // count down.
            finished.wait();
            task_stopped = context.stop_requested();
        },
        task_stop.get_token());
    // No need to wait for the sleep to begin: a stop request is permanent, so a later sleep sees
    // it too.
    task_stop.request_stop();
    ASSERT_TRUE(eventually([&] { return task_stopped.load(); }));
    EXPECT_TRUE(blocking_stopped);
}

TEST(Runtime, ShutdownCancelsEveryTaskBeforeJoining) {
    auto runtime = std::make_unique<Runtime>("test");
    constexpr int kTasks = 5;
    std::atomic<int> started = 0, stopped = 0;
    for (int i = 0; i < kTasks; ++i) {
        runtime->spawn([&](TaskContext context) {
            ++started;
            if (!shared::runtime::sleep_for(kForever, context.stop_token())) ++stopped;
        });
    }
    // With every task under way, the final count does not depend on how unstarted tasks are
    // treated.
    ASSERT_TRUE(eventually([&] { return started == kTasks; }));
    runtime.reset();  // would sleep for an hour if a token were left uncancelled
    EXPECT_EQ(stopped, kTasks);
}

TEST(Runtime, BlockOnReturnsTheValueComputedOnAWorker) {
    Runtime runtime("test");
    const auto caller = std::this_thread::get_id();
    const auto [value, worker] = runtime.block_on([](TaskContext) { return std::pair{42, std::this_thread::get_id()}; });
    EXPECT_EQ(value, 42);
    EXPECT_NE(worker, caller);
}

TEST(Runtime, SleepEndsEarlyOnlyWhenStopped) {
    std::stop_source source;
    EXPECT_TRUE(shared::runtime::sleep_for(1ms, source.get_token()));
    source.request_stop();
    // The request precedes the call, so this covers a token already stopped on entry.
    EXPECT_FALSE(shared::runtime::sleep_for(kForever, source.get_token()));
}

TEST(Channel, DeliversInOrderWithoutWaitingAndDropsWhatAGoneReceiverWouldGet) {
    auto [sender, receiver] = shared::runtime::channel<std::shared_ptr<int>>();
    EXPECT_EQ(receiver.try_recv(), std::nullopt);
    // Joined at once, so both values are queued before the first try_recv, which does not wait.
    std::jthread([sender = sender] {
        sender.send(std::make_shared<int>(1));
        sender.send(std::make_shared<int>(2));
    }).join();
    EXPECT_EQ(**receiver.try_recv(), 1);
    EXPECT_EQ(**receiver.try_recv(), 2);
    EXPECT_EQ(receiver.try_recv(), std::nullopt);

    // The test keeps one reference of its own, so the count is 2 while the value is queued and 1
    // once the channel lets go.
    const auto queued = std::make_shared<int>(3);
    EXPECT_TRUE(sender.send(queued));
    { [[maybe_unused]] auto gone = std::move(receiver); }
    EXPECT_EQ(queued.use_count(), 1);  // released with the receiver
    EXPECT_FALSE(sender.send(std::make_shared<int>(4)));
}

TEST(Channel, AWaitingReceiveEndsWithTheNextValueOrWhenStopped) {
    auto [sender, receiver] = shared::runtime::channel<std::string>();
    std::jthread later([sender = sender] {
        std::this_thread::sleep_for(20ms);
        sender.send("late");
    });
    // An empty stop token can never be stopped, so only a value can end this wait.
    EXPECT_EQ(receiver.recv({}), "late");

    std::stop_source stop;
    std::jthread stopper([&] {
        std::this_thread::sleep_for(20ms);
        stop.request_stop();
    });
    // The sender is still alive here, so the empty result comes from the stop and not from a
    // closed channel.
    EXPECT_EQ(receiver.recv(stop.get_token()), std::nullopt);
}

}  // namespace
