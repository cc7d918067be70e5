/*
 * Runs queued jobs in order of submission on threads that are started only when the waiting ones
 * cannot cover the queue. One mutex guards the queue, the thread list, the idle count and the stop
 * flag, and is released while a job runs.
 */
#include "runtime/thread_pool.hpp"

#include <pthread.h>

namespace shared::runtime {

ThreadPool::ThreadPool(std::string name, std::size_t max_threads)
    : name_(std::move(name)), max_threads_(max_threads == 0 ? 1 : max_threads) {}

ThreadPool::~ThreadPool() { shutdown(); }

bool ThreadPool::submit(std::function<void()> job) {
    std::unique_lock lock(mutex_);
    if (stopping_) return false;
    queue_.push_back(std::move(job));
    // A notified thread stays counted in idle_ until it wakes. With one idle thread, a first job
    // gives 1 >= 1 and wakes it; a second job queued before it wakes gives 1 >= 2, so another
    // thread starts.
    if (idle_ >= queue_.size() || threads_.size() >= max_threads_) {
        wake_.notify_one();
        return true;
    }
    threads_.emplace_back([this] { worker_loop(); });
    return true;
}

void ThreadPool::shutdown() {
    std::vector<std::thread> threads;
    std::deque<std::function<void()>> dropped;
    {
        std::unique_lock lock(mutex_);
        stopping_ = true;
        dropped.swap(queue_);
        // Joining happens on this local list without the lock, which the workers need to exit. A
        // repeated call finds the list empty.
        threads.swap(threads_);
    }
    wake_.notify_all();
    dropped.clear();  // destroy unstarted jobs outside the lock
    for (auto& thread : threads) {
        if (thread.joinable()) thread.join();
    }
}

void ThreadPool::worker_loop() {
    // Thread names are limited to 15 bytes on Linux.
    pthread_setname_np(pthread_self(), name_.substr(0, 15).c_str());
    std::unique_lock lock(mutex_);
    for (;;) {
        ++idle_;
        wake_.wait(lock, [this] { return stopping_ || !queue_.empty(); });
        --idle_;
        // Checked before the queue is read, because shutdown has emptied it.
        if (stopping_) return;
        auto job = std::move(queue_.front());
        queue_.pop_front();
        lock.unlock();
        job();
        job = nullptr;  // release the job's captures before going idle
        lock.lock();
    }
}

}  // namespace shared::runtime
