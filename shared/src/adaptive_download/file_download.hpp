#pragma once

#include <sys/types.h>

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

#include "error/result.hpp"
#include "files/file_descriptor.hpp"
#include "files/files.hpp"
#include "files/sha1.hpp"
#include "http/response_sink.hpp"

namespace shared::adaptive_download {

// A temporary file one attempt made, known by its identity on disk: removing it leaves alone a
// file that another attempt (or another batch) has made anew at the same name since.
struct TempFile {
    std::filesystem::path path;
    dev_t device = 0;
    ino_t inode = 0;

    // Removes the file at `path` when it is still this one.
    void remove_if_unchanged() const;
};

// One attempt at one file: checks the status, streams the body into the sibling "<target>.tmp"
// (hashing it when a digest is expected) and, once the body is complete, moves it into place.
class FileDownload final : public http::ResponseSink {
public:
    explicit FileDownload(files::DownloadEntry entry);
    FileDownload(const FileDownload&) = delete;
    FileDownload& operator=(const FileDownload&) = delete;

    Status on_head(const http::ResponseHead& head) override;
    Status on_chunk(std::string_view chunk) override;

    // After the whole body has arrived: closes the temporary file, checks the digest and
    // replaces the target with it.
    Status complete();

    const files::DownloadEntry& entry() const { return entry_; }
    // The temporary file this attempt made, once it has made one.
    const std::optional<TempFile>& temp_file() const { return temp_file_; }
    static std::filesystem::path temp_path_for(const std::filesystem::path& target);

private:
    Status open_temp_file();
    Status close_temp_file();

    files::DownloadEntry entry_;
    std::filesystem::path temp_path_;
    files::FileDescriptor fd_;  // an attempt that fails leaves its temporary file as it is
    std::optional<TempFile> temp_file_;
    std::optional<files::Sha1> digest_;
    std::string url_;            // the response's, for the limit's error
    std::uint64_t written_ = 0;  // bytes of the body in the temporary file
};

}  // namespace shared::adaptive_download
