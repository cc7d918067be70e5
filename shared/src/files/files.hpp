#pragma once

#include <filesystem>
#include <optional>
#include <set>
#include <stop_token>
#include <string>
#include <string_view>
#include <vector>

#include "error/result.hpp"
#include "http/body_limit.hpp"
#include "progress/progress_bar.hpp"
#include "runtime/runtime.hpp"

namespace shared::files {

// One file to verify: where it comes from, where it belongs and, when published, its SHA-1 as
// 40 lower-case hexadecimal characters. With `verify_existing` off an existing file is kept
// without being hashed, and the digest only checks the bytes of a download.
struct CheckEntry {
    std::string url;
    std::filesystem::path path;
    std::optional<std::string> sha1;
    bool verify_existing = true;
    // The most bytes a download may bring (http::declared_or).
    http::BodyLimit limit = http::kFileLimit;
};

// One file to fetch. `sha1`, when known, is what the downloaded bytes must hash to (40
// hexadecimal digits, compared without regard to case).
struct DownloadEntry {
    std::string url;
    std::filesystem::path path;
    std::optional<std::string> sha1;
    // A body announcing more, or whose document declared more than its kind allows, fails at its
    // head; one bringing more fails at the chunk that would pass it, before that chunk is written.
    http::BodyLimit limit = http::kFileLimit;
};

enum class CheckDownloadError { HashMissing };

constexpr std::string_view error_message(CheckDownloadError error) {
    switch (error) {
        case CheckDownloadError::HashMissing: return "Hash of file is missing";
    }
    return "";
}

// The SHA-1 of the file's bytes as 40 lower-case hexadecimal characters, or the system's error
// of opening or reading it. Stops with RuntimeError::Cancelled when `token` stops.
Result<std::string> hash_file(const std::filesystem::path& path, const std::stop_token& token = {});

// The digests of the files in the order of `paths`, hashed in parallel (one at a time per
// logical processor) on the blocking pool, one step on the bar per file; or the first error.
Result<std::vector<std::string>> hash_files(const runtime::TaskContext& context, std::vector<std::filesystem::path> paths,
                                            progress::ProgressCounter& progress);

// The files to fetch. Entries naming one target path are one entry first, the later winning (in
// its place among the others only the earlier's position is kept); then every entry whose path is
// not a regular file, or whose file's digest is not exactly the expected one (an existing file
// without an expected digest, or not to be verified, is kept), is fetched. The expected digest
// goes with a download only when it is 40 hexadecimal digits; any other text makes the file a
// download that is not verified. Reports the hashing on the bar.
Result<std::vector<DownloadEntry>> get_download_entries(const runtime::TaskContext& context, std::vector<CheckEntry> entries,
                                                        progress::ProgressCounter& progress);

// Every regular file at or below `path` (symbolic links followed), depth first in the order the
// system lists the entries; nothing when nothing is there (a missing path, a link to nowhere). A
// directory that cannot be listed to its end, or an entry that cannot be looked at, fails the call
// with the system's error: a partial listing is never handed out. A link back to a directory being
// walked is not followed again.
Result<std::vector<std::filesystem::path>> get_files_in_dir(const std::filesystem::path& path);

// The same, leaving out (and not descending into) every listed entry whose path is in `ignored`.
Result<std::vector<std::filesystem::path>> get_files_ignore_paths(const std::filesystem::path& path,
                                                                  const std::set<std::filesystem::path>& ignored);

// Everything at or below `path` that is not a directory (files, symbolic links, anything else),
// depth first in the order the system lists the entries. A symbolic link is listed itself and
// never followed. A listed entry whose path is in `ignored` is left out, and a directory there is
// not descended into. Nothing when nothing is there; a directory that cannot be listed, or a
// `path` that cannot be looked at, fails; an entry below it that cannot be looked at is skipped.
// A directory mounted below `path` (another device, or a mount's root) is not descended into, as
// `rm --one-file-system` does, and the log says so: what lies there is never listed for removal.
Result<std::vector<std::filesystem::path>> get_entries_no_follow(const std::filesystem::path& path,
                                                                 const std::set<std::filesystem::path>& ignored);

}  // namespace shared::files
