#pragma once

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "error/result.hpp"
#include "progress/progress_bar.hpp"
#include "runtime/runtime.hpp"

namespace shared::progress {

// One task: runs on the blocking pool with a context whose token also stops when a sibling fails.
template <class T>
using Task = std::function<Result<T>(const runtime::TaskContext&)>;

namespace detail {
// Runs `count` numbered jobs, at most `limit` at a time, on the context's blocking pool; see
// run_tasks_with_progress.
Status run_numbered(const runtime::TaskContext& context, std::size_t count, std::size_t limit, ProgressCounter& progress,
                    const std::function<Status(std::size_t, const runtime::TaskContext&)>& job);
}  // namespace detail

// Runs the tasks, at most `limit` (at least 1) at a time, on the context's blocking pool: the
// bar's length becomes the number of tasks, each finished task adds 1 and the bar is finished
// once at the end. Returns the results in the order of the tasks, or the first error in order of
// completion: then no further task starts, the running ones are asked to stop and are waited for,
// and no result is returned. When the context's token stops, the running tasks are stopped and
// waited for and the result is RuntimeError::Cancelled.
template <class T>
Result<std::vector<T>> run_tasks_with_progress(const runtime::TaskContext& context, std::vector<Task<T>> tasks,
                                               std::size_t limit, ProgressCounter& progress) {
    std::vector<std::optional<T>> slots(tasks.size());
    const auto run_one = [&](std::size_t index, const runtime::TaskContext& task_context) -> Status {
        slots[index] = TRY(tasks[index](task_context));
        return {};
    };
    TRY(detail::run_numbered(context, tasks.size(), limit, progress, run_one));
    std::vector<T> results;
    results.reserve(slots.size());
    for (auto& slot : slots) results.push_back(std::move(*slot));
    return results;
}

// Runs one piece of blocking work (reading or writing a file) on the context's blocking pool and
// waits for its result; RuntimeError::Cancelled when the context's token stops before it starts.
template <class T>
Result<T> run_blocking(const runtime::TaskContext& context, const std::function<Result<T>()>& work) {
    std::optional<Result<T>> result;
    NoProgressBar<std::string> no_progress;
    TRY(detail::run_numbered(context, 1, 1, no_progress, [&](std::size_t, const runtime::TaskContext&) -> Status {
        result.emplace(work());
        return {};
    }));
    return std::move(*result);
}

}  // namespace shared::progress
