#pragma once

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <optional>
#include <type_traits>
#include <stop_token>
#include <string>

#include "runtime/thread_pool.hpp"

namespace shared::runtime {

// What an operation running on a runtime may use: its cancellation token and the runtime's pool
// for blocking file work and hashing. Every wait of the operation honours the token.
class TaskContext {
public:
    TaskContext(std::stop_token token, ThreadPool& blocking_pool)
        : token_(std::move(token)), blocking_pool_(&blocking_pool) {}

    const std::stop_token& stop_token() const { return token_; }
    bool stop_requested() const { return token_.stop_requested(); }
    ThreadPool& blocking_pool() const { return *blocking_pool_; }

    // The same pool with another token (e.g. one that also stops when a sibling task fails).
    TaskContext with_token(std::stop_token token) const { return TaskContext(std::move(token), *blocking_pool_); }

private:
    std::stop_token token_;
    ThreadPool* blocking_pool_;
};

// The asynchronous runtime of one window: a worker pool for tasks, a pool for blocking work and
// one stop source behind every task's token. Destroying it cancels every token first and then
// joins the pools, so shutting down never waits on work that honours its token.
class Runtime {
public:
    explicit Runtime(std::string name = "launcher");
    ~Runtime();

    Runtime(const Runtime&) = delete;
    Runtime& operator=(const Runtime&) = delete;

    // Starts `job` on the worker pool. Its token stops when `task_token` stops or the runtime
    // shuts down.
    void spawn(std::function<void(TaskContext)> job, std::stop_token task_token = {});

    // Runs `job` on the worker pool and waits for its result (short work from the main thread).
    template <class F>
    auto block_on(F&& job) -> std::invoke_result_t<F, TaskContext>;

    // A context for work that runs on the calling thread.
    TaskContext context(std::stop_token token = {});

    std::stop_token stop_token() const { return stop_.get_token(); }
    ThreadPool& blocking_pool() { return blocking_; }

private:
    std::stop_source stop_;
    ThreadPool workers_;
    ThreadPool blocking_;
};

// Sleeps for `duration` unless `token` stops first; returns false when it was stopped.
bool sleep_for(std::chrono::nanoseconds duration, const std::stop_token& token);

template <class F>
auto Runtime::block_on(F&& job) -> std::invoke_result_t<F, TaskContext> {
    using T = std::invoke_result_t<F, TaskContext>;
    std::mutex mutex;
    std::condition_variable done_cv;
    bool done = false;
    std::optional<T> value;
    spawn([&](TaskContext ctx) {
        T produced = job(std::move(ctx));
        std::lock_guard lock(mutex);
        value.emplace(std::move(produced));
        done = true;
        done_cv.notify_one();
    });
    std::unique_lock lock(mutex);
    done_cv.wait(lock, [&] { return done; });
    return std::move(*value);
}

}  // namespace shared::runtime
