/*
 * Turns a version's libraries into check entries that pair a download URL with a target path, a
 * digest where one is known and, for artifacts and native archives, a size limit.
 * get_libraries_entries makes one pass over the libraries, asking get_native_archive for the
 * platform's archive of each and noting which jars on disk lack a digest. Those go to fetch_hashes
 * in one batch after the pass, and the replies are joined back to the entries by path. Errors
 * travel up through TRY, so a failure yields no partial list.
 */
#include "version/library_entries.hpp"

#include <memory>
#include <utility>

#include "http/client.hpp"
#include "http/transfer_set.hpp"
#include "paths/paths.hpp"
#include "utils/quote_debug.hpp"
#include "utils/url.hpp"
#include "version/sync_log.hpp"

namespace launcher::version {

namespace fs = std::filesystem;
using shared::Error;
using shared::Result;
using shared::files::CheckEntry;
using shared::version::Library;

namespace {

constexpr std::size_t kMaxHashRequests = 20;

// One published-digest request and the body it collects.
struct HashRequest {
    fs::path path;
    std::string url;
    std::string body;
    // Writes into body, so body is declared first and the object has to keep its address while a
    // transfer runs; fetch_hashes therefore holds each request through a unique_ptr.
    shared::http::BufferSink sink{body, shared::http::kShortTextLimit};

    HashRequest(fs::path target, std::string hash_url) : path(std::move(target)), url(std::move(hash_url)) {}
};

// The digest text of a finished request; nothing after a 404.
Result<std::optional<std::string>> published_hash(Result<shared::http::ResponseHead> finished, const HashRequest& request) {
    if (!finished) return std::move(finished).error();
    const shared::http::Response response{std::move(finished).value(), request.body};
    if (auto status = response.check_status(); !status) {
        const shared::HttpErrorInfo* http = status.error().find_http();
        // A missing digest counts as success with an empty optional, so the batch carries on;
        // other failed statuses leave through the error return below and end it.
        if (http != nullptr && http->status == 404) {
            kSyncLog.warn("SHA1 hash not found: {}", shared::utils::quote_excerpt(request.url));
            return std::optional<std::string>();
        }
        return std::move(status).error();
    }
    auto text = TRY(response.text());
    return std::optional(std::move(text));
}

}  // namespace

Result<std::optional<NativeArchive>> get_native_archive(const Library& library, const fs::path& libraries_dir,
                                                        std::string_view natives_key) {
    if (!library.natives || !library.downloads || !library.downloads->classifiers) return std::optional<NativeArchive>();
    // Two lookups in a row: the platform key gives a classifier name, and that name gives the
    // download. With natives {"linux": "natives-linux"}, the key "linux" leads to
    // classifiers["natives-linux"]. A miss at either step is an empty result, not an error.
    const auto classifier = library.natives->find(std::string(natives_key));
    if (classifier == library.natives->end()) return std::optional<NativeArchive>();
    const auto download = library.downloads->classifiers->find(classifier->second);
    if (download == library.downloads->classifiers->end()) return std::optional<NativeArchive>();
    auto path = TRY(Library::get_native_path(library.name, libraries_dir, classifier->second, download->second.url));
    return std::optional(NativeArchive{download->second, std::move(path)});
}

Result<std::vector<CheckEntry>> get_libraries_entries(const fs::path& libraries_dir, const std::vector<Library>& libraries,
                                                      std::string_view natives_key, const shared::runtime::TaskContext& context) {
    std::vector<CheckEntry> entries;
    // Keyed by target path, so libraries that share a jar path cause a single request, with the
    // URL noted last.
    std::map<fs::path, std::string> hashes_to_fetch;
    for (const Library& library : libraries) {
        std::vector<CheckEntry> made;
        std::string hash_url;
        if (!library.downloads) {
            const std::string relative = TRY(Library::get_path_from_name(library.name));
            std::string url = shared::utils::url_from_rel_path(relative, library.get_url());
            hash_url = url + ".sha1";
            made.push_back({.url = std::move(url), .path = libraries_dir / relative, .sha1 = library.sha1});
        } else if (const auto& artifact = library.downloads->artifact) {
            // The path is derived from the library name here too; the artifact supplies just the
            // URL, digest and size.
            const std::string relative = TRY(Library::get_path_from_name(library.name));
            made.push_back({.url = artifact->url,
                            .path = libraries_dir / relative,
                            .sha1 = artifact->sha1,
                            .limit = shared::http::declared_or(artifact->size, shared::http::kFileLimit)});
        }
        // Checked whichever branch ran above, so a library can give a jar and a native archive,
        // one of them, or no entry at all.
        auto native = TRY(get_native_archive(library, libraries_dir, natives_key));
        if (native) {
            made.push_back({.url = native->download.url,
                            .path = native->path,
                            .sha1 = native->download.sha1,
                            .limit = shared::http::declared_or(native->download.size, shared::http::kFileLimit)});
        }

        for (CheckEntry& entry : made) {
            // Only a jar without "downloads" can lack a digest; one on disk is checked against the
            // repository's, a missing one is simply fetched.
            if (!entry.sha1 && shared::paths::exists_following_links(entry.path)) {
                hashes_to_fetch.insert_or_assign(entry.path, hash_url);
            } else if (entry.url.empty()) {
                // An entry that already has a digest is dropped here as well when its URL is
                // empty, even if its file is on disk.
                kSyncLog.info("Skipping library with no URL: {}", shared::utils::quote_excerpt(entry.path.string()));
                continue;
            }
            entries.push_back(std::move(entry));
        }
    }

    const auto fetched = TRY(fetch_hashes(std::move(hashes_to_fetch), context));
    for (CheckEntry& entry : entries) {
        // Digests from the version documents take precedence. An entry still without one after
        // this loop was either not on disk or answered with a 404, and it stays in the list
        // without a digest.
        if (entry.sha1) continue;
        if (const auto hash = fetched.find(entry.path); hash != fetched.end()) entry.sha1 = hash->second;
    }
    return entries;
}

Result<std::map<fs::path, std::string>> fetch_hashes(std::map<fs::path, std::string> hashes_to_fetch,
                                                     const shared::runtime::TaskContext& context) {
    std::map<fs::path, std::string> fetched;
    if (hashes_to_fetch.empty()) return fetched;
    const shared::http::Client client = TRY(shared::http::Client::create());
    std::map<shared::http::TransferSet::Id, std::unique_ptr<HashRequest>> in_flight;
    shared::http::TransferSet transfers(client);  // after in_flight: abandoned before the sinks go away
    auto next = hashes_to_fetch.begin();
    for (;;) {
        // Tops the window up before each wait. With 45 paths, 20 requests start at once, then each
        // completion makes room for one more until all 45 have been started.
        while (in_flight.size() < kMaxHashRequests && next != hashes_to_fetch.end()) {
            auto request = std::make_unique<HashRequest>(next->first, next->second);
            ++next;
            const auto id = TRY(transfers.start(shared::http::Request::get(request->url), request->sink,
                                                shared::http::TransferOptions::reply_in_memory(shared::http::kShortTextLimit)));
            in_flight.emplace(id, std::move(request));
        }
        // Nothing in flight after the refill means the input is used up too, since the loop above
        // would otherwise have started another request.
        if (in_flight.empty()) return fetched;
        auto completion = TRY(transfers.next(context.stop_token()));
        // Extracting frees the slot for the next refill, while the node keeps the request alive
        // until the end of this iteration, as the reference below needs.
        const auto done = in_flight.extract(completion.id);
        const HashRequest& request = *done.mapped();
        auto hash = TRY(published_hash(std::move(completion.result), request));
        if (hash) fetched.emplace(request.path, std::move(*hash));
    }
}

}  // namespace launcher::version
