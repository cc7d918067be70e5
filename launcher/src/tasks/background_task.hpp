#pragma once

#include <concepts>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <stop_token>
#include <type_traits>
#include <utility>

#include "runtime/runtime.hpp"

namespace launcher::tasks {

// What a background task left in its slot: the work's value, or nothing because it was cancelled.
template <class T>
class BackgroundTaskResult {
public:
    static BackgroundTaskResult Finished(T value) { return BackgroundTaskResult(std::move(value)); }
    static BackgroundTaskResult Cancelled() { return BackgroundTaskResult(std::nullopt); }

    bool is_finished() const { return value_.has_value(); }
    bool is_cancelled() const { return !value_.has_value(); }

    // The work's value; only for a finished result.
    T& value() & { return *value_; }
    const T& value() const& { return *value_; }
    T&& value() && { return std::move(*value_); }

private:
    explicit BackgroundTaskResult(std::optional<T> value) : value_(std::move(value)) {}
    std::optional<T> value_;
};

// The window's handle of one piece of long work running on the runtime's worker pool. The first of
// {the work finishing, the handle's token being cancelled} decides what the slot gets; the
// callback (a repaint request) runs right after, under the slot's lock, so the frame it causes
// finds the result. Cancelling never waits for the work: the slot gets `Cancelled` at once, the
// work stops at its next check of the token and its late value is dropped. Destroying or
// replacing the handle cancels it; shutting the runtime down cancels it too.
template <class T>
class BackgroundTask {
public:
    template <class Work>
        requires std::is_invocable_r_v<T, Work&, shared::runtime::TaskContext>
    static BackgroundTask with_callback(Work work, shared::runtime::Runtime& runtime, std::function<void()> callback);

    BackgroundTask(BackgroundTask&& other) noexcept = default;
    BackgroundTask& operator=(BackgroundTask&& other) noexcept {
        if (this != &other) {
            cancel();
            shared_ = std::move(other.shared_);
        }
        return *this;
    }
    BackgroundTask(const BackgroundTask&) = delete;
    BackgroundTask& operator=(const BackgroundTask&) = delete;
    ~BackgroundTask() { cancel(); }

    bool has_result() const {
        std::lock_guard lock(shared_->mutex);
        return shared_->slot.has_value();
    }

    // Removes the result; ask has_result() first.
    BackgroundTaskResult<T> take_result() {
        std::lock_guard lock(shared_->mutex);
        if (!shared_->slot) throw std::logic_error("Check has_result before calling take_result");
        BackgroundTaskResult<T> result = std::move(*shared_->slot);
        shared_->slot.reset();
        return result;
    }

    void cancel() {
        if (shared_) shared_->stop.request_stop();
    }

private:
    // Shared by the handle and the running work; freed with the last of them.
    struct Shared {
        std::mutex mutex;
        std::optional<BackgroundTaskResult<T>> slot;
        bool decided = false;
        std::function<void()> callback;
        std::stop_source stop;

        // The first call decides; a later one (a value arriving after cancellation) is dropped.
        void settle(BackgroundTaskResult<T> result) {
            std::lock_guard lock(mutex);
            if (decided) return;
            decided = true;
            slot.emplace(std::move(result));
            std::exchange(callback, nullptr)();
        }

        struct OnStop {
            Shared* shared;
            void operator()() const { shared->settle(BackgroundTaskResult<T>::Cancelled()); }
        };
        // Declared last so they are deregistered first: a cancellation running on another thread
        // is waited for before the rest goes away.
        std::optional<std::stop_callback<OnStop>> on_cancel;
        std::optional<std::stop_callback<OnStop>> on_runtime_stop;
    };

    explicit BackgroundTask(std::shared_ptr<Shared> shared) : shared_(std::move(shared)) {}

    std::shared_ptr<Shared> shared_;
};

template <class T>
template <class Work>
    requires std::is_invocable_r_v<T, Work&, shared::runtime::TaskContext>
BackgroundTask<T> BackgroundTask<T>::with_callback(Work work, shared::runtime::Runtime& runtime,
                                                   std::function<void()> callback) {
    auto shared = std::make_shared<Shared>();
    shared->callback = callback ? std::move(callback) : [] {};
    // Registered here rather than inside the work, so that cancellation is stored at once even
    // while the work waits for a worker or ignores its token for a while.
    shared->on_cancel.emplace(shared->stop.get_token(), typename Shared::OnStop{shared.get()});
    shared->on_runtime_stop.emplace(runtime.stop_token(), typename Shared::OnStop{shared.get()});
    runtime.spawn(
        [shared, work = std::move(work)](shared::runtime::TaskContext context) mutable {
            if (context.stop_requested()) return;
            const std::stop_token token = context.stop_token();
            T value = work(std::move(context));
            // Work that returns because it was cancelled lost the race, even if the cancellation
            // has not been stored yet.
            if (token.stop_requested()) {
                shared->settle(BackgroundTaskResult<T>::Cancelled());
            } else {
                shared->settle(BackgroundTaskResult<T>::Finished(std::move(value)));
            }
        },
        shared->stop.get_token());
    return BackgroundTask(std::move(shared));
}

// Moves a finished task's result out of the field that holds the task, leaving the field empty;
// nothing while there is no task or it has not finished.
template <class T>
std::optional<BackgroundTaskResult<T>> take_finished(std::optional<BackgroundTask<T>>& task) {
    if (!task || !task->has_result()) return std::nullopt;
    BackgroundTaskResult<T> result = task->take_result();
    task.reset();
    return result;
}

}  // namespace launcher::tasks
