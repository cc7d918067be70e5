#pragma once

#include <chrono>
#include <filesystem>
#include <vector>

#include "error/result.hpp"
#include "files/files.hpp"
#include "progress/progress_bar.hpp"
#include "runtime/runtime.hpp"

namespace shared::adaptive_download {

// The engine's time limits: passing one makes the attempt a timeout, queued again.
struct DownloadLimits {
    std::chrono::milliseconds connect_timeout{4000};
    // The longest wait for the response head and for each chunk of the body.
    std::chrono::milliseconds chunk_timeout{4000};
};

// Downloads a batch of files, several at a time, adapting how many to the connection (see
// ConcurrencyController). The caller's last entry starts first. Each body streams into
// "<target>.tmp", is checked against the entry's digest when one is given, and replaces the target.
// A download that times out or cannot connect is queued again as the next to start; any other
// failure ends the batch at once with its error, abandoning the downloads in flight. A file whose
// kind has a whole-request limit (a document: DownloadEntry::limit) gets that much time from its
// first attempt on, all attempts together; past it the batch ends with that time-out, which
// callers classify as a service they cannot reach.
//
// Every target must lie below one of `allowed_dirs`; otherwise the batch fails before anything is
// fetched. The bar's length becomes the number of entries and each file that arrives adds 1; the
// bar is never finished here. Stops with RuntimeError::Cancelled when the context's token stops,
// removing the partial "<target>.tmp" files its attempts wrote; a failed batch leaves them.
//
// A failed batch keeps its error's own message and codes (AdaptiveDownloadError::ConnectionTimeout,
// the HTTP status error, the system's error, ...); the file it failed on, "downloading <url> to
// "<target>"", follows in the cause chain, and after a timeout verdict also the last attempt's
// failure, so that the full description says what went wrong where.
Status download_files(const runtime::TaskContext& context, std::vector<files::DownloadEntry> entries,
                      progress::ProgressCounter& progress, const std::vector<std::filesystem::path>& allowed_dirs,
                      DownloadLimits limits = {});

}  // namespace shared::adaptive_download
