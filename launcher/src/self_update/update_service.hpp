#pragma once

// The update protocol: the launcher service publishes the newest build's identifier in a version
// file and the new copy of the launcher as a gzip-compressed tar archive, optionally with the
// archive's SHA-256 beside it ("<archive>.sha256").

#include <optional>
#include <stop_token>
#include <string>
#include <string_view>

#include "error/result.hpp"
#include "http/body_limit.hpp"
#include "lang/lang_message.hpp"
#include "progress/progress_bar.hpp"

namespace launcher::self_update {

enum class UpdateError {
    AutoUpdateUrlNotSet,
    InvalidChecksum,
    ChecksumMismatch,
};

constexpr std::string_view error_message(UpdateError error) {
    switch (error) {
        case UpdateError::AutoUpdateUrlNotSet: return "Auto update URL not set";
        case UpdateError::InvalidChecksum: return "Published SHA-256 of the update is not a SHA-256";
        case UpdateError::ChecksumMismatch: return "Update does not match its published SHA-256";
    }
    return "";
}

// The addresses of the update files; absent when the build has no update address.
struct UpdateEndpoints {
    std::optional<std::string> version_url;
    std::optional<std::string> update_url;

    // The files of this platform below `base` (no trailing "/").
    static UpdateEndpoints from_base(std::optional<std::string_view> base);
};

// This build's addresses, computed on first use: the launcher service followed by "/launcher";
// absent in a build without a launcher service address.
const UpdateEndpoints& update_endpoints();

// The identifier of the newest build: the version file's text (invalid UTF-8 replaced), without
// leading and trailing white space. A status of 400 or above is a failure.
shared::Result<std::string> fetch_new_version(const UpdateEndpoints& endpoints, const std::stop_token& token);

// The most of an update archive held in memory: many times any real archive.
inline constexpr shared::http::BodyLimit kUpdateArchiveLimit{256 * shared::http::kMebibyte};

// The update archive's bytes, at most `limit` of them. The bar gets the announced length (0 when
// none is announced) and the message `DownloadingUpdate`, a step per chunk, and `finish` at the
// end of the body. The answer
// must have a 2xx status and arrive whole; when the service publishes the archive's SHA-256
// (404 there: none published), the bytes must match it.
shared::Result<std::string> download_new_launcher(const UpdateEndpoints& endpoints,
                                                  shared::progress::ProgressBar<lang::LangMessage>& progress,
                                                  const std::stop_token& token,
                                                  shared::http::BodyLimit limit = kUpdateArchiveLimit);

}  // namespace launcher::self_update
