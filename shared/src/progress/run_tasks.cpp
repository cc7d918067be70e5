#include "progress/run_tasks.hpp"

#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>

#include "runtime/cancelled.hpp"

namespace shared::progress::detail {

namespace {

// What the pool threads report back to the thread that schedules them.
struct Board {
    std::mutex mutex;
    std::condition_variable_any changed;
    std::deque<Status> done;  // guarded by mutex
};

// Reports a job's end exactly once, also when the pool drops the job without running it.
class Completion {
public:
    explicit Completion(std::shared_ptr<Board> board) : board_(std::move(board)) {}
    ~Completion() {
        if (!reported_) report(runtime::RuntimeError::Cancelled);
    }
    Completion(const Completion&) = delete;
    Completion& operator=(const Completion&) = delete;

    void report(Status status) {
        reported_ = true;
        std::lock_guard lock(board_->mutex);
        board_->done.push_back(std::move(status));
        board_->changed.notify_all();
    }

private:
    std::shared_ptr<Board> board_;
    bool reported_ = false;
};

}  // namespace

Status run_numbered(const runtime::TaskContext& context, std::size_t count, std::size_t limit, ProgressCounter& progress,
                    const std::function<Status(std::size_t, const runtime::TaskContext&)>& job) {
    progress.set_length(count);
    if (limit == 0) limit = 1;

    auto board = std::make_shared<Board>();
    // Stops the running tasks on the first error, and whenever the caller's token stops.
    std::stop_source siblings;
    std::stop_callback forward_stop(context.stop_token(), [&siblings] { siblings.request_stop(); });
    const runtime::TaskContext task_context = context.with_token(siblings.get_token());

    std::size_t started = 0;
    std::size_t running = 0;
    auto start_next = [&] {
        const std::size_t index = started++;
        ++running;
        auto completion = std::make_shared<Completion>(board);
        // `job` and `task_context` outlive every job: nothing below returns while one runs.
        context.blocking_pool().submit([completion, index, &job, &task_context] {
            completion->report(task_context.stop_requested() ? Status(runtime::RuntimeError::Cancelled)
                                                             : job(index, task_context));
        });
    };
    // Takes the next report; the caller's token does not interrupt this wait, since every job
    // honours the same stop and reports soon after it.
    auto take_report = [&] {
        std::unique_lock lock(board->mutex);
        board->changed.wait(lock, [&] { return !board->done.empty(); });
        Status status = std::move(board->done.front());
        board->done.pop_front();
        --running;
        return status;
    };
    auto drain = [&] {
        while (running > 0) (void)take_report();
    };

    while (started < count && running < limit) start_next();
    while (running > 0) {
        Status status = take_report();
        if (!status.ok()) {
            const bool cancelled = context.stop_requested();
            siblings.request_stop();
            drain();
            if (cancelled) return runtime::RuntimeError::Cancelled;
            progress.finish();
            return status;
        }
        progress.inc(1);
        if (started < count) start_next();
    }
    progress.finish();
    return {};
}

}  // namespace shared::progress::detail
