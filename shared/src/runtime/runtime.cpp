/*
 * Sets up a window's two thread pools and merges the stop signals that reach a job. Each spawned
 * job runs on the worker pool with its own token and a reference to the blocking pool, so the
 * destructor signals stop first and joins the workers while the blocking pool still exists to
 * serve them.
 */
#include "runtime/runtime.hpp"

#include <optional>
#include <thread>

namespace shared::runtime {

namespace {
// Blocking work (file access, hashing) may be many at once; tasks are few and long-lived.
constexpr std::size_t kMaxWorkers = 64;
constexpr std::size_t kMaxBlocking = 512;
}  // namespace

Runtime::Runtime(std::string name)
    : workers_(name + "-worker", kMaxWorkers), blocking_(name + "-blocking", kMaxBlocking) {}

Runtime::~Runtime() {
    stop_.request_stop();
    workers_.shutdown();
    blocking_.shutdown();
}

void Runtime::spawn(std::function<void(TaskContext)> job, std::stop_token task_token) {
    workers_.submit([this, job = std::move(job), task_token = std::move(task_token),
                     runtime_token = stop_.get_token()]() mutable {
        // A token follows a single source, so a source per job joins the two. A callback on an
        // already stopped token runs at once, so the job may start stopped.
        std::stop_source task_stop;
        std::stop_callback on_runtime_stop(runtime_token, [&] { task_stop.request_stop(); });
        std::stop_callback on_task_stop(task_token, [&] { task_stop.request_stop(); });
        job(TaskContext(task_stop.get_token(), blocking_));
    });
}

TaskContext Runtime::context(std::stop_token token) { return TaskContext(std::move(token), blocking_); }

bool sleep_for(std::chrono::nanoseconds duration, const std::stop_token& token) {
    std::mutex mutex;
    std::condition_variable_any cv;
    std::unique_lock lock(mutex);
    // The predicate is never true, so a spurious wakeup cannot shorten the sleep.
    cv.wait_for(lock, token, duration, [] { return false; });
    return !token.stop_requested();
}

}  // namespace shared::runtime
