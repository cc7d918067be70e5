/*
 * Streams one response body into a temporary file beside its target and moves it into place once
 * it is complete. on_head vets the response and opens the file, on_chunk writes and hashes the
 * body as it arrives, and complete closes, verifies and renames. The target is left alone until
 * the digest, if one is expected, has matched.
 */
#include "adaptive_download/file_download.hpp"

#include <fcntl.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include <fmt/format.h>

#include "adaptive_download/errors.hpp"
#include "files/file_io.hpp"
#include "files/files.hpp"
#include "files/remove_tree.hpp"
#include "paths/paths.hpp"
#include "utils/quote_debug.hpp"

namespace shared::adaptive_download {

namespace fs = std::filesystem;

using utils::quote_path;

namespace {

bool same_digest(std::string_view expected, std::string_view actual) {
    // Published digests are sometimes upper case; the bytes are what must match.
    return expected.size() == actual.size() && ::strncasecmp(expected.data(), actual.data(), actual.size()) == 0;
}

}  // namespace

// Compares device and inode with those recorded at creation, so a different file now at that name
// stays. lstat looks at a link itself, not at what it points to.
void TempFile::remove_if_unchanged() const {
    struct stat now {};
    if (::lstat(path.c_str(), &now) != 0 || now.st_dev != device || now.st_ino != inode) return;
    ::unlink(path.c_str());
}

// Takes the path from entry_ because the parameter has been moved from by then; entry_ must
// therefore be declared before temp_path_.
FileDownload::FileDownload(files::DownloadEntry entry) : entry_(std::move(entry)), temp_path_(temp_path_for(entry_.path)) {}

fs::path FileDownload::temp_path_for(const fs::path& target) {
    fs::path temp = target;
    temp += ".tmp";
    return temp;
}

Status FileDownload::on_head(const http::ResponseHead& head) {
    TRY(http::check_status(head));
    url_ = head.url;
    TRY(http::check_streamed_head(head, entry_.limit));
    return open_temp_file();
}

Status FileDownload::open_temp_file() {
    if (entry_.path.has_parent_path()) {
        std::error_code ec;
        fs::create_directories(entry_.path.parent_path(), ec);
        if (ec) return Error::system(ec);
    }
    // Made anew, never opened through a link that someone left at its name.
    auto created = files::create_fresh_file(temp_path_);
    if (!created) return Error(fmt::format("Failed to create temp file {}: {}", quote_path(temp_path_), created.error().message()));
    fd_ = std::move(created).value();
    struct stat made {};
    // Remembers which file this attempt made, for remove_if_unchanged. If fstat fails, the
    // download goes on without that record.
    if (::fstat(fd_.get(), &made) == 0) temp_file_ = TempFile{temp_path_, made.st_dev, made.st_ino};
    if (entry_.sha1) digest_.emplace(TRY(files::Sha1::create()));
    return {};
}

Status FileDownload::on_chunk(std::string_view chunk) {
    // Written as a subtraction so that no sum can overflow; written_ never exceeds the limit. With
    // a limit of 100 and 90 written, 10 more bytes pass and 11 are refused before any reach the
    // file.
    if (chunk.size() > entry_.limit.bytes - written_) return http::body_limit_error(url_, entry_.limit);
    TRY(files::write_all(fd_.get(), chunk));
    written_ += chunk.size();
    if (digest_) digest_->update(chunk);
    return {};
}

Status FileDownload::close_temp_file() {
    // Closing can report a write error that earlier writes did not, so it is checked before the
    // rename.
    if (fd_.close() != 0) return Error::from_errno(errno);
    return {};
}

Status FileDownload::complete() {
    if (fd_.valid()) TRY(close_temp_file());

    std::error_code ec;
    if (!fs::exists(fs::symlink_status(temp_path_, ec))) {
        return Error(fmt::format("Temporary file {} does not exist after creation", quote_path(temp_path_)));
    }
    if (digest_) {
        const std::string actual = digest_->hex_digest();
        if (!same_digest(*entry_.sha1, actual)) {
            fs::remove(temp_path_, ec);
            return Error(AdaptiveDownloadError::HashMismatch,
                         fmt::format("Downloaded file from {} has SHA-1 {}, expected {}", entry_.url, actual, *entry_.sha1));
        }
    }
    // rename() replaces a file (or a link) atomically, but not a directory: that goes first.
    if (fs::is_directory(fs::symlink_status(entry_.path, ec))) TRY(files::remove_file_or_dir(entry_.path));
    if (::rename(temp_path_.c_str(), entry_.path.c_str()) != 0) {
        // Saved first, since building the message may change errno.
        const int error = errno;
        return Error(fmt::format("Failed to rename {} to {}: {}", quote_path(temp_path_), quote_path(entry_.path),
                                 std::generic_category().message(error)));
    }
    return {};
}

}  // namespace shared::adaptive_download
