#include "adaptive_download/download_files.hpp"

#include <algorithm>
#include <map>
#include <memory>

#include <fmt/format.h>

#include "adaptive_download/concurrency_controller.hpp"
#include "adaptive_download/errors.hpp"
#include "adaptive_download/file_download.hpp"
#include "adaptive_download/log.hpp"
#include "http/transfer_clock.hpp"
#include "http/transfer_set.hpp"
#include "utils/connect_error.hpp"
#include "utils/quote_debug.hpp"

namespace shared::adaptive_download {

namespace fs = std::filesystem;

namespace {

bool is_below(const fs::path& target, const fs::path& dir) {
    const fs::path relative = target.lexically_relative(dir);
    return !relative.empty() && relative != "." && *relative.begin() != "..";
}

// Refuses targets that would land outside the caller's directories (e.g. through ".." in a name
// that came from a server), before anything is touched.
Status check_targets(const std::vector<files::DownloadEntry>& entries, const std::vector<fs::path>& allowed_dirs) {
    std::vector<fs::path> dirs;
    for (const fs::path& dir : allowed_dirs) {
        std::error_code ec;
        dirs.push_back(fs::absolute(dir, ec).lexically_normal());
        if (ec) return Error::system(ec);
    }
    for (const files::DownloadEntry& entry : entries) {
        std::error_code ec;
        const fs::path target = fs::absolute(entry.path, ec).lexically_normal();
        if (ec) return Error::system(ec);
        if (std::none_of(dirs.begin(), dirs.end(), [&](const fs::path& dir) { return is_below(target, dir); })) {
            return Error(fmt::format("Refused to download {} to {}: outside the target directory", utils::excerpt(entry.url),
                                     utils::quote_debug(entry.path.native())));
        }
    }
    return {};
}

// The link of a failed batch's cause chain that names the file it failed on.
Error failed_file(const files::DownloadEntry& entry) {
    return Error(fmt::format("downloading {} to {}", utils::excerpt(entry.url), utils::quote_debug(entry.path.native())));
}

ElapsedMs whole_milliseconds_since(Clock::time_point start) {
    const auto elapsed = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count();
    return elapsed < 0 ? 0 : static_cast<ElapsedMs>(elapsed);
}

struct Attempt {
    std::unique_ptr<FileDownload> file;
    Clock::time_point started;
};

// One batch: the entries still to fetch, the attempts in flight and the concurrency verdicts.
class Batch {
public:
    Batch(const http::Client& client, std::vector<files::DownloadEntry> entries, progress::ProgressCounter& progress,
          std::chrono::milliseconds chunk_timeout)
        : pending_(std::move(entries)), transfers_(client), progress_(progress), chunk_timeout_(chunk_timeout) {}

    Status run(const std::stop_token& token) {
        for (;;) {
            TRY(fill());
            if (in_flight_.empty()) return {};
            Result<http::TransferSet::Completion> next = transfers_.next(token);
            if (!next.ok()) {
                if (token.stop_requested()) remove_partial_files();
                return std::move(next).error();
            }
            http::TransferSet::Completion completion = std::move(next).value();
            auto found = in_flight_.find(completion.id);
            Attempt attempt = std::move(found->second);
            in_flight_.erase(found);
            Status status = completion.result.ok() ? attempt.file->complete() : Status(std::move(completion.result).error());
            TRY(judge(std::move(attempt), std::move(status)));
        }
    }

private:
    // A cancelled batch takes back the partial files its attempts wrote, in flight or queued again
    // after a timeout; a failed one leaves them for the next attempt to overwrite.
    void remove_partial_files() const {
        for (const auto& [id, attempt] : in_flight_) {
            if (const auto& temp = attempt.file->temp_file()) temp->remove_if_unchanged();
        }
        for (const auto& [path, temp] : timed_out_files_) temp.remove_if_unchanged();
    }

    // Starts attempts, the last pending entry first, until the concurrency is reached.
    Status fill() {
        while (in_flight_.size() < controller_.concurrency() && !pending_.empty()) {
            Attempt attempt{std::make_unique<FileDownload>(std::move(pending_.back())), Clock::now()};
            pending_.pop_back();
            auto started = transfers_.start(http::Request::get(attempt.file->entry().url), *attempt.file,
                                            options_for(attempt.file->entry()));
            if (!started.ok()) {
                TRY(judge(std::move(attempt), std::move(started).error()));
                continue;
            }
            in_flight_.emplace(*started, std::move(attempt));
        }
        return {};
    }

    // A document's whole-request limit counts from its first attempt: trying it again gives it no
    // more time than its kind allows.
    http::TransferOptions options_for(const files::DownloadEntry& entry) {
        http::TransferOptions options{.stall_timeout = chunk_timeout_, .time_limit = http::whole_request_limit(entry.limit.time)};
        if (options.time_limit) options.counted_from = first_attempts_.try_emplace(entry.path, Clock::now()).first->second;
        return options;
    }

    // Sorts a finished attempt into success, timeout (queued again) or the error that ends the batch.
    Status judge(Attempt attempt, Status status) {
        const files::DownloadEntry& entry = attempt.file->entry();
        if (status.ok()) {
            const ElapsedMs elapsed = whole_milliseconds_since(attempt.started);
            progress_.inc(1);
            controller_.record_success(elapsed);
            return {};
        }
        Error error = std::move(status).error();
        // A file whose whole-request limit has passed is not tried again: the batch ends, still as
        // a connection that timed out, so the caller falls back as for a service it cannot reach.
        const bool time_is_up = error.is(http::TimeLimit::WholeRequest);
        if (!time_is_up && (is_timeout_error(error) || utils::is_connect_error(error))) {
            kLog.debug("Timeout downloading {}", utils::excerpt(entry.url));
            if (const auto& temp = attempt.file->temp_file()) timed_out_files_.insert_or_assign(temp->path, *temp);
            pending_.push_back(entry);
            Status verdict = controller_.record_timeout();
            if (verdict.ok()) return {};
            // The attempt's failure goes in as text: the batch must classify as its own error
            // (a connection that timed out), not as whatever the last attempt ran into.
            return std::move(verdict).error().caused_by(failed_file(entry).caused_by(Error(error.full_description())));
        }
        kLog.debug("Error downloading {}: {}", utils::excerpt(entry.url), error.full_description());
        return std::move(error).caused_by(failed_file(entry));
    }

    std::vector<files::DownloadEntry> pending_;
    std::map<fs::path, TempFile> timed_out_files_;  // by path: the latest attempt's file
    std::map<http::TransferSet::Id, Attempt> in_flight_;
    http::TransferSet transfers_;  // after in_flight_: abandoned before the sinks go away
    ConcurrencyController controller_;
    progress::ProgressCounter& progress_;
    std::chrono::milliseconds chunk_timeout_;
    std::map<fs::path, Clock::time_point> first_attempts_;  // of the files with a whole-request limit
};

}  // namespace

Status download_files(const runtime::TaskContext& context, std::vector<files::DownloadEntry> entries,
                      progress::ProgressCounter& progress, const std::vector<fs::path>& allowed_dirs, DownloadLimits limits) {
    progress.set_length(entries.size());
    TRY(check_targets(entries, allowed_dirs));
    const http::Client client = TRY(http::Client::create({.follow_redirects = true, .connect_timeout = limits.connect_timeout}));
    Batch batch(client, std::move(entries), progress, limits.chunk_timeout);
    return batch.run(context.stop_token());
}

}  // namespace shared::adaptive_download
