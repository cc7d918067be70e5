#pragma once

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace shared::runtime {

// A pool of named threads that grows on demand up to `max_threads`; idle threads wait for the
// next job. Jobs are plain callables; cancellation is the job's own business (a stop token).
class ThreadPool {
public:
    ThreadPool(std::string name, std::size_t max_threads);
    ~ThreadPool();

    ThreadPool(const ThreadPool&) = delete;
    ThreadPool& operator=(const ThreadPool&) = delete;

    // Queues a job; returns false (and drops the job) once the pool is shutting down.
    bool submit(std::function<void()> job);

    // Stops accepting jobs, drops those not yet started and waits for the running ones.
    void shutdown();

    std::size_t max_threads() const { return max_threads_; }

private:
    void worker_loop();

    const std::string name_;
    const std::size_t max_threads_;
    std::mutex mutex_;
    std::condition_variable wake_;
    std::deque<std::function<void()>> queue_;
    std::vector<std::thread> threads_;
    std::size_t idle_ = 0;
    bool stopping_ = false;
};

}  // namespace shared::runtime
