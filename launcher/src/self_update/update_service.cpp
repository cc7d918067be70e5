/*
 * Asks the launcher service for the newest build's identifier and downloads the update archive
 * into memory. Both requests take their addresses from the same endpoints and fail before any
 * client is made when theirs is absent. For the archive, the published digest is fetched first,
 * then the body is streamed through a sink that fills the caller's string and moves the progress
 * bar, and the finished bytes are hashed last.
 */
#include "self_update/update_service.hpp"

#include <fmt/format.h>

#include "build_settings.hpp"
#include "config/build_config.hpp"
#include "files/sha256.hpp"
#include "http/client.hpp"
#include "http/published_digest.hpp"
#include "platform/platform.hpp"
#include "utils/utf8.hpp"

namespace launcher::self_update {

namespace {

using shared::Error;
using shared::Result;
using shared::Status;
namespace http = shared::http;

// Collects the archive in memory, within its limit, and reports each chunk.
class ArchiveSink final : public http::ResponseSink {
public:
    // Keeps a reference to the progress bar and fills the caller's string, so both must outlive
    // the sink.
    ArchiveSink(std::string& bytes, http::BodyLimit limit, shared::progress::ProgressBar<lang::LangMessage>& progress)
        : buffer_(bytes, limit), progress_(progress) {}

    Status on_head(const http::ResponseHead& head) override {
        // The status is checked before the buffer or the bar sees the response, so an error page
        // is never collected as an archive.
        TRY(http::check_success(head));
        TRY(buffer_.on_head(head));
        progress_.set_length(head.content_length.value_or(0));
        progress_.set_message(lang::LangMessage::DownloadingUpdate);
        return {};
    }

    Status on_chunk(std::string_view chunk) override {
        // Buffered first: a chunk that the buffer refuses ends the transfer without being counted
        // as progress.
        TRY(buffer_.on_chunk(chunk));
        progress_.inc(chunk.size());
        return {};
    }

private:
    http::BufferSink buffer_;
    shared::progress::ProgressBar<lang::LangMessage>& progress_;
};

// The archive's published SHA-256 in lower case, or nothing when the service publishes none.
Result<std::optional<std::string>> published_sha256(const http::Client& client, const std::string& url, const std::stop_token& token) {
    // A SHA-256 has 32 bytes, hence 64 hexadecimal digits.
    auto digest = http::fetch_published_digest(client, url, 64, token);
    // Only an unreadable digest gets this error. Other failures, such as a cancelled request, pass
    // through unchanged, and an empty optional is a success.
    if (!digest.ok() && digest.error().is(http::PublishedDigestError::Unreadable)) return Error(UpdateError::InvalidChecksum);
    return digest;
}

}  // namespace

UpdateEndpoints UpdateEndpoints::from_base(std::optional<std::string_view> base) {
    if (!base) return {};
    const shared::platform::UpdateFiles files = shared::platform::update_files(config::get_data_launcher_name());
    return {.version_url = fmt::format("{}/{}", *base, files.version_file), .update_url = fmt::format("{}/{}", *base, files.archive)};
}

const UpdateEndpoints& update_endpoints() {
    // Runs once, even when several threads make the first call. The view of the local base is used
    // only during the call, as the endpoints own their formatted strings.
    static const UpdateEndpoints endpoints = [] {
        const std::string_view service = build_settings::launcher_service_base_url();
        if (service.empty()) return UpdateEndpoints{};
        const std::string base = fmt::format("{}/launcher", service);
        return UpdateEndpoints::from_base(base);
    }();
    return endpoints;
}

Result<std::string> fetch_new_version(const UpdateEndpoints& endpoints, const std::stop_token& token) {
    if (!endpoints.version_url) return UpdateError::AutoUpdateUrlNotSet;
    const http::Client client = TRY(http::Client::create());
    const http::Response response = TRY(client.get(*endpoints.version_url, http::kShortTextLimit, token));
    TRY(response.check_status());
    const std::string text = shared::utils::utf8_lossy(response.body);
    // An identifier followed by a newline gives the same result as one without. A blank file gives
    // an empty string, not an error.
    return std::string(shared::utils::trim_white_space(text));
}

Result<std::string> download_new_launcher(const UpdateEndpoints& endpoints, shared::progress::ProgressBar<lang::LangMessage>& progress,
                                          const std::stop_token& token, http::BodyLimit limit) {
    if (!endpoints.update_url) return UpdateError::AutoUpdateUrlNotSet;
    const http::Client client = TRY(http::Client::create());
    // Fetched ahead of the archive, so a malformed digest or a failed request for it costs no
    // large download.
    const std::optional<std::string> expected = TRY(published_sha256(client, *endpoints.update_url + ".sha256", token));

    std::string bytes;
    ArchiveSink sink(bytes, limit, progress);
    TRY(client.stream(http::Request::get(*endpoints.update_url), sink, token));
    // Marks the end of the transfer only; the digest comparison below can still fail. A failed
    // stream returns before this.
    progress.finish();

    if (expected) {
        const std::string actual = TRY(shared::files::sha256_hex(bytes));
        // A plain text comparison, which relies on both digests using the same letter case.
        if (actual != *expected) {
            return Error(UpdateError::ChecksumMismatch,
                         fmt::format("Update does not match its published SHA-256: expected {}, got {}", *expected, actual));
        }
    }
    return bytes;
}

}  // namespace launcher::self_update
