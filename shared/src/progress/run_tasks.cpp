#include "progress/run_tasks.hpp"

#include <condition_variable>
#include <deque>
#include <algorithm>
#include <memory>
#include <mutex>
#include <optional>

#include "runtime/cancelled.hpp"

namespace shared::progress::detail {

namespace {

// Shared by the calling thread and the workers on the pool.
struct Board {
    std::mutex mutex;
    std::condition_variable changed;
    // All guarded by mutex:
    std::size_t next = 0;            // the next task to start
    bool failed = false;             // a task has failed: start nothing more
    std::deque<Status> outcomes;     // finished tasks not yet counted, in order of completion
    std::size_t workers = 0;         // workers that have not yet ended
};

// Tells the board that a worker has ended, also when the pool drops it without running it.
class WorkerExit {
public:
    explicit WorkerExit(std::shared_ptr<Board> board) : board_(std::move(board)) {}
    ~WorkerExit() {
        std::lock_guard lock(board_->mutex);
        --board_->workers;
        board_->changed.notify_all();
    }
    WorkerExit(const WorkerExit&) = delete;
    WorkerExit& operator=(const WorkerExit&) = delete;

private:
    std::shared_ptr<Board> board_;
};

// One worker: runs task after task until none is left, one has failed or the token stops. A
// worker takes the next task itself, so a slot never waits for the calling thread.
void work(Board& board, std::size_t count, const std::function<Status(std::size_t, const runtime::TaskContext&)>& job,
          const runtime::TaskContext& context) {
    for (;;) {
        std::size_t index = 0;
        {
            std::lock_guard lock(board.mutex);
            if (board.failed || board.next >= count || context.stop_requested()) return;
            index = board.next++;
        }
        Status status = job(index, context);
        const bool ok = status.ok();
        {
            std::lock_guard lock(board.mutex);
            if (!ok) board.failed = true;
            board.outcomes.push_back(std::move(status));
            board.changed.notify_all();
        }
        if (!ok) return;
    }
}

}  // namespace

Status run_numbered(const runtime::TaskContext& context, std::size_t count, std::size_t limit, ProgressCounter& progress,
                    const std::function<Status(std::size_t, const runtime::TaskContext&)>& job) {
    progress.set_length(count);
    const std::size_t workers = std::min(std::max<std::size_t>(limit, 1), count);

    auto board = std::make_shared<Board>();
    board->workers = workers;
    // Stops the running tasks on the first error, and whenever the caller's token stops.
    std::stop_source siblings;
    std::stop_callback forward_stop(context.stop_token(), [&siblings] { siblings.request_stop(); });
    const runtime::TaskContext task_context = context.with_token(siblings.get_token());
    for (std::size_t i = 0; i < workers; ++i) {
        auto exit = std::make_shared<WorkerExit>(board);
        // `job` and `task_context` outlive every worker: nothing below returns while one runs.
        context.blocking_pool().submit([exit, board, count, &job, &task_context] { work(*board, count, job, task_context); });
    }

    // Counts finished tasks as they come, until every worker has ended. The caller's token does
    // not interrupt this wait: the workers honour the same stop and end soon after it.
    std::size_t succeeded = 0;
    std::optional<Error> first_error;
    std::unique_lock lock(board->mutex);
    for (;;) {
        board->changed.wait(lock, [&] { return !board->outcomes.empty() || board->workers == 0; });
        if (board->outcomes.empty()) break;
        Status status = std::move(board->outcomes.front());
        board->outcomes.pop_front();
        if (first_error) continue;
        if (status.ok()) {
            ++succeeded;
            lock.unlock();
            progress.inc(1);
            lock.lock();
        } else {
            first_error = std::move(status).error();
            siblings.request_stop();
        }
    }
    lock.unlock();

    if (first_error) {
        if (context.stop_requested()) return runtime::RuntimeError::Cancelled;
        progress.finish();
        return std::move(*first_error);
    }
    if (succeeded < count) return runtime::RuntimeError::Cancelled;  // stopped between tasks
    progress.finish();
    return {};
}

}  // namespace shared::progress::detail
