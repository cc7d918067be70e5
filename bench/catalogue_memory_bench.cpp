// Peak resident memory while the launcher reads what hostile services send. Every document is
// served just under the limit of its kind, in the shape that takes the most room once read: a
// list of the smallest records its reader accepts (which a catalogue keeps for the whole run).
// A version document whose argument (a value read whole before it is looked at) holds a million
// empty lists is measured too. Each scenario runs in a child process of its own (so that each
// peak is its own), against a server in another.
//
// Usage: catalogue_memory_bench

#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <functional>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "app/new_instance_catalogues.hpp"
#include "bench_support.hpp"
#include "http/client.hpp"
#include "loader_generator/fabric.hpp"
#include "loader_generator/forge_maven_metadata.hpp"
#include "loader_generator/forge_promotions.hpp"
#include "loader_generator/neoforge_maven_metadata.hpp"
#include "runtime/runtime.hpp"
#include "version/asset_metadata.hpp"
#include "version/extra_version_metadata.hpp"
#include "version/version_manifest.hpp"
#include "version/version_metadata.hpp"

namespace {

namespace http = shared::http;
namespace loaders = shared::loader_generator;

constexpr const char* kVersionList = "/mc/game/version_manifest_v2.json";
constexpr const char* kInstanceList = "/data/version_manifest.json";
constexpr const char* kFabricList = "/fabric/v2/versions/loader/1.20.1";
constexpr const char* kVersionDocument = "/v/1.20.1.json";
constexpr const char* kExtraMetadata = "/v/1.20.1-extra.json";
constexpr const char* kBufferedValue = "/v/buffered.json";
constexpr const char* kAssetIndex = "/indexes/5.json";
constexpr const char* kLongString = "/data/long-string.json";

// `head`, then `item` joined by `separator` as often as fits, then `tail`: `size` bytes at most.
std::string repeated(const std::string& head, const std::function<std::string(std::size_t)>& item, const std::string& separator,
                     const std::string& tail, std::uint64_t size) {
    std::string out = head;
    for (std::size_t i = 0;; ++i) {
        std::string next = (i == 0 ? "" : separator) + item(i);
        if (out.size() + next.size() + tail.size() > size) break;
        out += next;
    }
    return out + tail;
}

// Documents of the hostile services, each just under its kind's limit, by path.
std::map<std::string, std::string> hostile_documents() {
    const auto under = [](http::BodyLimit limit) { return limit.bytes - 64; };
    const auto same = [](std::string text) { return [text](std::size_t) { return text; }; };
    const auto counted = [](std::string before, std::string after) {
        return [before, after](std::size_t i) { return before + std::to_string(i) + after; };
    };
    std::map<std::string, std::string> documents;
    const std::string record = R"({"id":"","url":"","sha1":""})";
    documents[kVersionList] = repeated(R"({"versions":[)", same(record), ",", "]}", under(http::kManifestLimit));
    documents[kInstanceList] = documents[kVersionList];
    documents[loaders::ForgeMavenMetadata::url("")] = repeated(R"({"":[)", same(R"("")"), ",", "]}", under(http::kLoaderCatalogueLimit));
    documents[loaders::ForgePromotions::url("")] =
        repeated(R"({"promos":{)", counted(R"(")", R"(":"")"), ",", "}}", under(http::kLoaderCatalogueLimit));
    documents[loaders::NeoforgeMavenMetadata::url("")] = repeated("<metadata><versioning><versions>", same("<version/>"), "",
                                                                  "</versions></versioning></metadata>", under(http::kLoaderCatalogueLimit));
    documents[kFabricList] = repeated("[", same(R"({"loader":{"version":""}})"), ",", "]", under(http::kLoaderCatalogueLimit));
    // Libraries with nothing but a name: the largest record per byte of a version document.
    const std::string library = R"({"name":""})";
    documents[kVersionDocument] =
        repeated(R"({"id":"x","mainClass":"m","libraries":[)", same(library), ",", "]}", under(http::kVersionDocumentLimit));
    documents[kExtraMetadata] = repeated(R"({"extra_forge_libs":[)", same(library), ",", "]}", under(http::kExtraMetadataLimit));
    documents[kAssetIndex] = repeated(R"({"objects":{)", counted(R"(")", R"(":{"hash":""})"), ",", "}}", under(http::kAssetIndexLimit));
    // A value that must be read whole before it is looked at (an argument that may be a text or an
    // entry with rules), holding a million empty lists.
    documents[kBufferedValue] = repeated(R"({"id":"x","libraries":[],"mainClass":"m","arguments":{"jvm":[],"game":[{"rules":[],"value":[)",
                                         same("[]"), ",", "]}]}}", under(http::kVersionDocumentLimit));
    // The instance list of the report: a 60 MB string where the list belongs.
    documents[kLongString] = R"({"versions":")" + std::string(60'000'000, 'v') + R"("})";
    return documents;
}

double peak_mb() { return static_cast<double>(bench::peak_rss_kib()) / 1024.0; }

double resident_mb() {
    std::ifstream statm("/proc/self/statm");
    std::size_t pages = 0;
    std::size_t resident = 0;
    statm >> pages >> resident;
    return static_cast<double>(resident * static_cast<std::size_t>(::sysconf(_SC_PAGESIZE))) / (1024.0 * 1024.0);
}

// What one read left: whether it succeeded, and an object that holds what it read until the
// scenario has measured.
struct Outcome {
    bool ok = false;
    std::string error;
    std::shared_ptr<void> held;
};

template <class T>
Outcome outcome_of(shared::Result<T> result) {
    if (!result.ok()) return {false, result.error().full_description().substr(0, 200), nullptr};
    return {true, {}, std::make_shared<T>(std::move(result).value())};
}

// A document of the kind `limit`, read as T the way the launcher reads one it has fetched.
template <class T>
Outcome read_document(const std::string& url, http::BodyLimit limit, const shared::runtime::TaskContext& context) {
    auto client = http::Client::create();
    if (!client.ok()) return outcome_of(shared::Result<T>(client.error()));
    auto response = client->get(url, limit, context.stop_token());
    if (!response.ok()) return outcome_of(shared::Result<T>(response.error()));
    return outcome_of(shared::json::read<T>(response->body));
}

using Read = std::function<Outcome(const std::string& base, const shared::runtime::TaskContext&)>;

// Reads the document at `path` as T within `limit`.
template <class T>
Read document_read(const char* path, http::BodyLimit limit) {
    return [path, limit](const std::string& base, const shared::runtime::TaskContext& context) { return read_document<T>(base + path, limit, context); };
}

Outcome read_catalogues(const std::string& base, const shared::runtime::TaskContext& context) {
    launcher::app::NewInstanceEndpoints endpoints;
    endpoints.version_list = base + kVersionList;
    endpoints.loaders.forge_files = base;
    endpoints.loaders.neoforge_maven = base;
    return outcome_of(launcher::app::fetch_all_versions(endpoints, context));
}

const std::vector<std::pair<const char*, Read>> kReads = {
    {"four catalogues", read_catalogues},
    {"Fabric loader list",
     [](const std::string& base, const auto& context) { return outcome_of(loaders::FabricVersionsMeta::fetch(base + "/fabric", "1.20.1", context)); }},
    {"instance list",
     [](const std::string& base, const auto& context) { return outcome_of(shared::version::VersionManifest::fetch(base + kInstanceList, context)); }},
    {"version document", document_read<shared::version::VersionMetadata>(kVersionDocument, http::kVersionDocumentLimit)},
    {"extra metadata", document_read<shared::version::ExtraVersionMetadata>(kExtraMetadata, http::kExtraMetadataLimit)},
    {"asset index", document_read<shared::version::AssetsMetadata>(kAssetIndex, http::kAssetIndexLimit)},
    {"version document, one huge argument", document_read<shared::version::VersionMetadata>(kBufferedValue, http::kVersionDocumentLimit)},
};

// Runs the reads at once in a child process and prints its peak and what stays held.
void measure(const char* name, const std::vector<Read>& reads, const std::string& base) {
    std::fflush(stdout);
    const pid_t child = ::fork();
    if (child != 0) {
        ::waitpid(child, nullptr, 0);
        return;
    }
    shared::runtime::Runtime runtime("bench");
    const double before = peak_mb();
    std::vector<Outcome> outcomes(reads.size());
    {
        std::vector<std::jthread> threads;
        for (std::size_t i = 0; i < reads.size(); ++i) {
            threads.emplace_back([&, i] { outcomes[i] = reads[i](base, runtime.context()); });
        }
    }
    const double held = resident_mb();
    std::string results;
    for (const Outcome& outcome : outcomes) results += outcome.ok ? " read" : " failed (" + outcome.error + ")";
    std::printf("%-36s peak %7.1f MB (%.1f MB before), %7.1f MB held after:%s\n", name, peak_mb(), before, held, results.c_str());
    std::fflush(stdout);
    _exit(0);
}

}  // namespace

int main() {
    // First, while this process has a single thread.
    const bench::ChildServer server([](bench::LoopbackServer& routes) {
        static const std::map<std::string, std::string> documents = hostile_documents();
        for (const auto& [path, body] : documents) {
            routes.Get(path, [&body](const httplib::Request&, httplib::Response& response) { response.set_content(body, "application/json"); });
        }
    });
    const std::string base = server.url("");

    const auto mib = [](http::BodyLimit limit) { return static_cast<unsigned long long>(limit.bytes >> 20); };
    std::printf("limits (MiB): lists %llu, loader catalogues %llu, version documents %llu, extra metadata %llu, asset indexes %llu\n",
                mib(http::kManifestLimit), mib(http::kLoaderCatalogueLimit), mib(http::kVersionDocumentLimit), mib(http::kExtraMetadataLimit),
                mib(http::kAssetIndexLimit));
    std::vector<Read> all;
    for (const auto& [name, read] : kReads) {
        measure(name, {read}, base);
        all.push_back(read);
    }
    measure("all of them at once", all, base);
    measure("60 MB string as the instance list", {[](const std::string& url_base, const auto& context) {
                return outcome_of(shared::version::VersionManifest::fetch(url_base + kLongString, context));
            }},
            base);
    return 0;
}
