// The synchronisation of a real-shaped instance against a local server that waits 50 ms before
// each response: about 70 library jars of 10 KB to 2 MB, a 20 MB client jar, a natives archive,
// the agent jar and 3,000 asset objects of 1 to 50 KB.
//
// (a) A fresh synchronisation end to end (sync_instance into an empty launcher directory) against
//     curl with 50 parallel transfers fetching the same URLs, in the same run.
// (b) A forced re-check of the synchronised instance (every file hashed, nothing to fetch) against
//     sha1sum run in parallel on every core over exactly those files, page cache warm.
//
// Usage: sync_bench [work directory]   (default: a fresh directory below <temp>, removed after)

#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <random>

#include "bench_support.hpp"
#include "lang/lang_message.hpp"
#include "platform/platform.hpp"
#include "progress/progress_bar.hpp"
#include "runtime/runtime.hpp"
#include "support/archive_writer.hpp"
#include "support/sha1_of.hpp"
#include "version/sync.hpp"

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using shared::version::Download;
using shared::version::Library;
using shared::version::LibraryDownloads;
using test_support::sha1_of;

namespace {

constexpr int kJars = 70;
constexpr int kObjects = 3000;
constexpr std::size_t kClientSize = 20 * 1024 * 1024;
constexpr auto kServerDelay = 50ms;

// Draws one 64-bit word for each 8 bytes and cuts the last one short: 10 bytes take two words, of
// which the second gives 2 bytes. Callers share one generator, so adding or reordering calls
// changes the content and digests of all that follows.
std::string random_bytes(std::mt19937_64& random, std::size_t size) {
    std::string bytes(size, '\0');
    for (std::size_t i = 0; i < size; i += 8) {
        const std::uint64_t word = random();
        std::memcpy(bytes.data() + i, &word, std::min<std::size_t>(8, size - i));
    }
    return bytes;
}

// Sizes spread evenly on a log scale between the bounds.
std::size_t log_uniform(std::mt19937_64& random, double low, double high) {
    // Half of the sizes fall below the geometric mean of the bounds, which is about 141 KB for 10
    // KB to 2 MB. Both bounds must be above zero for the logarithm.
    std::uniform_real_distribution<double> exponent(std::log(low), std::log(high));
    return static_cast<std::size_t>(std::exp(exponent(random)));
}

// Every file of the instance, served at its path.
struct Published {
    // The handler answers from this map and curl_seconds fetches each entry of it, so whatever is
    // added here is also part of curl's work.
    std::map<std::string, std::string> files;  // URL path -> body
    launcher::version::CompleteVersionMetadata metadata;
};

// Builds the instance in memory: each body goes into `files`, and its URL and digest go into the
// metadata. The server must have been started, because its port becomes part of the URLs.
Published publish(const bench::LoopbackServer& server) {
    std::mt19937_64 random(11);
    Published published;
    auto serve = [&](const std::string& path, std::string body) {
        // The digest has to be taken before the next line moves the body away.
        Download download{sha1_of(body), server.url(path)};
        published.files[path] = std::move(body);
        return download;
    };

    shared::version::VersionMetadata root;
    root.id = "bench-1.0";
    root.main_class = "net.minecraft.client.main.Main";
    root.downloads = shared::version::Downloads{.client = serve("/client.jar", random_bytes(random, kClientSize))};
    for (int i = 0; i < kJars; ++i) {
        const std::string name = "lib" + std::to_string(i);
        // The name has the group:artifact:version form of Maven coordinates; the group com.example
        // is why main later looks for the jars below libraries/com.
        Library library{.name = "com.example:" + name + ":1.0"};
        library.downloads = LibraryDownloads{.artifact = serve("/libraries/" + name + ".jar", random_bytes(random, log_uniform(random, 10e3, 2e6)))};
        root.libraries.push_back(std::move(library));
    }
    std::vector<test_support::ArchiveEntry> natives;
    for (const char* file : {"liblwjgl.dylib", "libglfw.dylib", "libopenal.dylib"}) {
        natives.push_back(test_support::ArchiveEntry::file(file, random_bytes(random, 200 * 1024)));
    }
    // "natives-osx" must be the same here and as the key of the classifiers below, since the one
    // refers to the other. The key "osx" is the system that setup() passes, whatever system the
    // benchmark runs on.
    Library native_library{.name = "com.example:natives:1.0", .natives = std::map<std::string, std::string>{{"osx", "natives-osx"}}};
    native_library.downloads = LibraryDownloads{.classifiers = std::map<std::string, Download>{
        {"natives-osx", serve("/libraries/natives-osx.jar", test_support::write_archive(natives, test_support::ArchiveFormat::Zip))}}};
    root.libraries.push_back(std::move(native_library));

    // The index is put together as text, which needs no escaping because names and hashes hold
    // only letters, digits and slashes.
    std::string index = R"({"objects":{)";
    for (int i = 0; i < kObjects; ++i) {
        std::string body = random_bytes(random, log_uniform(random, 1e3, 50e3));
        // Needed for the index and for the path, and computed before the body is moved into serve.
        const std::string hash = sha1_of(body);
        if (i > 0) index += ',';
        index += "\"asset/" + std::to_string(i) + "\":{\"hash\":\"" + hash + "\"}";
        // An object lies below the first two digits of its hash, as in /objects/ab/ab12..., under
        // the base URL that setup() gives. The returned Download is not needed, since the index
        // carries the hash.
        serve("/objects/" + hash.substr(0, 2) + "/" + hash, std::move(body));
    }
    index += "}}";
    // Served only once the text is complete, because the digest covers all of it.
    const Download index_download = serve("/indexes/bench.json", std::move(index));
    root.asset_index = shared::version::AssetIndex{.id = "bench", .sha1 = index_download.sha1, .url = index_download.url};

    published.metadata.name = "Bench";
    // Reads root.id, so it has to stay before the line that moves `root` into the list.
    published.metadata.version_info = {.id = root.id, .url = "unused", .sha1 = "unused"};
    published.metadata.metadata.push_back(std::move(root));
    published.metadata.extra = shared::version::ExtraVersionMetadata{.auth_backend = shared::version::AuthBackend{shared::version::AuthBackend::Offline{}}};
    serve("/agent.jar", random_bytes(random, 341970));
    return published;
}

// Takes the agent's digest from the published body, so `published` must already be filled; at()
// throws if the jar is not there.
launcher::version::SyncSetup setup(const bench::LoopbackServer& server, const Published& published) {
    return {.agent_url = server.url("/agent.jar"),
            .agent_sha1 = sha1_of(published.files.at("/agent.jar")),
            .resources_base_url = server.url("/objects"),
            .os = "osx",
            .arch = "x86_64"};
}

// Times one sync_instance call. The runtime is built before the clock starts, and a failure ends
// the program, so a returned time belongs to a successful run. Without `force` it is used on an
// empty directory to measure fetching, with `force` on a filled one to measure hashing.
double sync_seconds(const Published& published, const launcher::version::SyncSetup& sync_setup, const fs::path& launcher_dir,
                    bool force) {
    shared::runtime::Runtime runtime("bench");
    shared::progress::NoProgressBar<launcher::lang::LangMessage> progress;
    const auto start = bench::Clock::now();
    const auto status = launcher::version::sync_instance(published.metadata, launcher_dir, launcher_dir / "assets", progress, force,
                                                         sync_setup, runtime.context());
    const double elapsed = bench::seconds_since(start);
    if (!status.ok()) {
        std::fprintf(stderr, "sync_instance failed: %s\n", status.error().full_description().c_str());
        std::exit(1);
    }
    return elapsed;
}

double curl_seconds(const bench::LoopbackServer& server, const Published& published, const fs::path& dir) {
    // Empties the directory, so that curl writes new files in each round as the synchronisation
    // does.
    fs::remove_all(dir);
    fs::create_directories(dir);
    {
        // The inner scope closes the list before curl opens it.
        std::ofstream config(dir / "curl.config");
        int n = 0;
        for (const auto& [path, body] : published.files) {
            // The outputs are numbered because the URL paths contain slashes and would need
            // directories of their own.
            config << "url = \"" << server.url(path) << "\"\noutput = \"" << (dir / (std::to_string(n++) + ".bin")).string() << "\"\n";
        }
    }
    return bench::timed_shell("curl", "curl --silent --show-error --no-progress-meter --fail --parallel --parallel-max 50 -K \"$1\"",
                              {(dir / "curl.config").string()});
}

// sha1sum on every core, the files split evenly so that each core starts one process.
double sha1sum_seconds(const fs::path& list, std::size_t files) {
    const unsigned cores = shared::platform::logical_cpu_count();
    // The added 1 makes up for the remainder of the division: 3,075 files on 8 cores give 385 per
    // process, and 8 processes cover them all, where 384 would leave 3 files for a ninth.
    return bench::timed_shell("sha1sum", "xargs -0 -P \"$2\" -n \"$3\" sha1sum < \"$1\" > /dev/null",
                              {list.string(), std::to_string(cores), std::to_string(files / cores + 1)});
}

}  // namespace

int main(int argc, char** argv) {
    // Only a directory that the program chose itself is removed at the end. One named on the
    // command line is emptied at the start, but keeps the results.
    const bool own_work = argc <= 1;
    const fs::path work = own_work ? fs::temp_directory_path() / ("sorvel-bench-sync-" + std::to_string(::getpid())) : fs::path(argv[1]);
    fs::remove_all(work);
    fs::create_directories(work);

    bench::InFlight in_flight;
    bench::LoopbackServer server;
    Published published;
    // One handler serves all paths from `published`. It reads the map without a lock, which works
    // because main fills the map before the first request and does not change it afterwards.
    server.Get(R"(/.*)", [&](const httplib::Request& request, httplib::Response& response) {
        const bench::InFlight::Scope scope(in_flight);
        // The delay comes before the lookup, so a 404 takes as long as a file.
        std::this_thread::sleep_for(kServerDelay);
        const auto found = published.files.find(request.path);
        if (found == published.files.end()) {
            response.status = 404;
            return;
        }
        response.set_content(found->second, "application/octet-stream");
    });
    // The order matters: start() chooses the port, publish() writes it into the metadata, and
    // setup() needs the published agent jar.
    server.start();
    published = publish(server);
    const auto sync_setup = setup(server, published);
    std::uint64_t bytes = 0;
    for (const auto& [path, body] : published.files) bytes += body.size();
    std::printf("instance: %zu files, %.1f MB; server delay %lld ms; %u logical CPUs\n", published.files.size(),
                static_cast<double>(bytes) / (1024.0 * 1024.0), static_cast<long long>(kServerDelay.count()),
                shared::platform::logical_cpu_count());

    // (a) Fresh synchronisations and curl, alternating, two rounds each.
    double best_sync = 1e9, best_curl = 1e9;
    const fs::path launcher_dir = work / "launcher";
    for (int round = 0; round < 2; ++round) {
        // An unforced synchronisation has to find nothing in place, or it would have less to fetch
        // than curl. The directory of the last round stays and is what part (b) checks again.
        fs::remove_all(launcher_dir);
        in_flight.reset();
        const double synced = sync_seconds(published, sync_setup, launcher_dir, false);
        // Read before the reset that clears the counter for curl.
        const int sync_peak = in_flight.peak();
        in_flight.reset();
        const double curled = curl_seconds(server, published, work / "curl");
        std::printf("fresh sync_instance %6.2f s (peak %d)   curl --parallel-max 50 %6.2f s (peak %d)\n", synced, sync_peak, curled,
                    in_flight.peak());
        // The best times are kept separately, so the final ratio may compare different rounds. A
        // best of 4.2 s against 4.0 s prints 1.05.
        best_sync = std::min(best_sync, synced);
        best_curl = std::min(best_curl, curled);
    }
    std::printf("(a) fresh sync / curl: %.2f (target: at most 1.20)\n", best_sync / best_curl);

    // (b) Forced re-checks of the synchronised instance and sha1sum over the same files.
    std::vector<fs::path> hashed{launcher_dir / "libraries/authlib-injector.jar", launcher_dir / "versions/bench-1.0/bench-1.0.jar",
                                 launcher_dir / "assets/indexes/bench.json"};
    // The jars and objects are collected from disk instead of from the metadata, so sha1sum gets
    // the files that the synchronisation really left there.
    for (const auto& entry : fs::recursive_directory_iterator(launcher_dir / "libraries/com")) {
        if (entry.is_regular_file()) hashed.push_back(entry.path());
    }
    for (const auto& entry : fs::recursive_directory_iterator(launcher_dir / "assets/objects")) {
        if (entry.is_regular_file()) hashed.push_back(entry.path());
    }
    std::uint64_t hashed_bytes = 0;
    {
        std::ofstream list(work / "hashed.list", std::ios::binary);
        for (const auto& path : hashed) {
            // Ends each path with a zero byte, as xargs -0 expects, so that spaces in the work
            // directory do no harm.
            list << path.string() << '\0';
            // Throws if a path does not exist, so a changed directory layout stops the benchmark
            // here instead of shortening sha1sum's work.
            hashed_bytes += fs::file_size(path);
        }
    }
    const double megabytes = static_cast<double>(hashed_bytes) / (1024.0 * 1024.0);
    sync_seconds(published, sync_setup, launcher_dir, true);  // warm-up rounds
    sha1sum_seconds(work / "hashed.list", hashed.size());
    double best_check = 1e9, best_sha1sum = 1e9;
    for (int round = 0; round < 3; ++round) {
        // `force` makes the call hash the files again; without it the time would not compare with
        // sha1sum's.
        best_check = std::min(best_check, sync_seconds(published, sync_setup, launcher_dir, true));
        best_sha1sum = std::min(best_sha1sum, sha1sum_seconds(work / "hashed.list", hashed.size()));
    }
    std::printf("forced re-check: %zu files, %.1f MB\n", hashed.size(), megabytes);
    std::printf("forced sync_instance %.3f s, %.0f MB/s   parallel sha1sum %.3f s, %.0f MB/s\n", best_check, megabytes / best_check,
                best_sha1sum, megabytes / best_sha1sum);
    // Throughput is the inverse of time, so sha1sum's time is on top: 0.40 s against 0.50 s for
    // the re-check gives 0.80.
    std::printf("(b) throughput ratio: %.2f (target: at least 0.80)\n", best_sha1sum / best_check);

    if (own_work) fs::remove_all(work);
    return 0;
}
