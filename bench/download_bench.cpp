// Download throughput against a local server that waits 50 ms before each response and serves
// 4,000 files of 1 to 50 KB: download_files, curl with 50 parallel transfers, and a fixed
// concurrency of 6, each on the same URLs. Prints wall time, files per second and the peak
// number of requests the server handled at once.
//
// Usage: download_bench [work directory]   (default: a fresh directory below <temp>)

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <random>

#include "adaptive_download/download_files.hpp"
#include "bench_support.hpp"
#include "files/sha1.hpp"
#include "http/transfer_set.hpp"
#include "progress/progress_bar.hpp"
#include "runtime/runtime.hpp"

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {

constexpr int kFiles = 4000;
// With this delay a concurrency of 6 completes at most 6 / 0.05 s = 120 requests a second, so
// 4,000 files take it at least 33 s whatever the hardware. The gap to the other downloaders
// therefore shows how much they run at once.
constexpr auto kServerDelay = 50ms;

// The result of one downloader. `peak` comes from the shared InFlight counter, which has to be
// reset before the next downloader starts.
struct Run {
    double seconds;
    int peak;
};

// The rate assumes that the run fetched all kFiles files, which holds because main returns before
// reporting when a run fails. A run of 5 s prints 800 files/s.
void report(const char* name, const Run& run) {
    std::printf("%-28s %7.2f s %8.0f files/s   peak concurrency %d\n", name, run.seconds, kFiles / run.seconds, run.peak);
}

// Writes a response body to a file; the fixed-concurrency downloader's sink.
class FileSink final : public shared::http::ResponseSink {
public:
    explicit FileSink(fs::path path) : path_(std::move(path)) {}
    // Closes the file when fixed_concurrency drops the sink of a finished transfer. The descriptor
    // is still -1 if no file was opened.
    ~FileSink() override {
        if (fd_ >= 0) ::close(fd_);
    }
    // A copy would close the same descriptor a second time.
    FileSink(const FileSink&) = delete;
    FileSink& operator=(const FileSink&) = delete;
    shared::Status on_head(const shared::http::ResponseHead& head) override {
        // The status is checked before the open, so that a refused response creates no file.
        TRY(shared::http::check_status(head));
        fd_ = ::open(path_.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
        if (fd_ < 0) return shared::Error::from_errno(errno);
        return {};
    }
    shared::Status on_chunk(std::string_view chunk) override {
        if (::write(fd_, chunk.data(), chunk.size()) != static_cast<ssize_t>(chunk.size())) return shared::Error::from_errno(errno);
        return {};
    }

private:
    fs::path path_;
    int fd_ = -1;
};

// Keeps `concurrency` transfers running by starting a new one for each that ends, and gives up at
// the first failure. With 10 URLs and a concurrency of 6 it starts 0 to 5, then one more after
// each of the first four completions, and waits for the last six with nothing left to start.
bool fixed_concurrency(const std::vector<std::string>& urls, const fs::path& dir, std::size_t concurrency) {
    const auto client = shared::http::Client::create().value();
    shared::http::TransferSet transfers(client);
    // Owns the sinks by transfer id, since start is handed only a reference. The unique_ptr keeps
    // a sink at the same address when it moves into the map after its transfer has started.
    std::map<shared::http::TransferSet::Id, std::unique_ptr<FileSink>> sinks;
    std::size_t next = 0;
    while (next < urls.size() || transfers.size() > 0) {
        while (transfers.size() < concurrency && next < urls.size()) {
            auto sink = std::make_unique<FileSink>(dir / (std::to_string(next) + ".bin"));
            const auto id = transfers.start(shared::http::Request::get(urls[next]), *sink);
            if (!id.ok()) return false;
            sinks.emplace(*id, std::move(sink));
            ++next;
        }
        const auto done = transfers.next({});
        if (!done.ok() || !done->result.ok()) return false;
        sinks.erase(done->id);
    }
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    const fs::path work = argc > 1 ? fs::path(argv[1]) : fs::temp_directory_path() / ("sorvel-bench-download-" + std::to_string(::getpid()));
    // Deletes whatever a directory named on the command line held before.
    fs::remove_all(work);
    fs::create_directories(work);

    // The fixed seed repeats the same sizes and bytes in each run of the program.
    std::mt19937_64 random(1);
    std::uniform_int_distribution<std::size_t> size(1024, 50 * 1024);
    std::vector<std::string> bodies(kFiles);
    for (auto& body : bodies) {
        body.resize(size(random));
        for (char& c : body) c = static_cast<char>(random());
    }

    // Declared before the server, as `bodies` is, so that both outlive the handler threads, which
    // the server's destructor joins.
    bench::InFlight in_flight;
    bench::LoopbackServer server;
    server.Get(R"(/f/(\d+))", [&](const httplib::Request& request, httplib::Response& response) {
        // Counts the request during the delay, but not while its body is sent, which httplib does
        // after the handler returns.
        const bench::InFlight::Scope scope(in_flight);
        std::this_thread::sleep_for(kServerDelay);
        response.set_content(bodies.at(std::stoul(request.matches[1])), "application/octet-stream");
    });
    // Has to come before the URLs are built, because url() puts in the port that start() chooses.
    server.start();
    std::vector<std::string> urls;
    for (int i = 0; i < kFiles; ++i) urls.push_back(server.url("/f/" + std::to_string(i)));

    // The adaptive engine, with the digests it checks in real use.
    std::vector<shared::files::DownloadEntry> entries;
    for (int i = 0; i < kFiles; ++i) {
        // The expected digests are computed before the clock starts; only the checking falls into
        // the measured time.
        auto digest = shared::files::Sha1::create().value();
        digest.update(bodies[i]);
        entries.push_back({urls[i], work / "engine" / (std::to_string(i) + ".bin"), digest.hex_digest()});
    }
    shared::runtime::Runtime runtime("bench");
    shared::progress::NoProgressBar<int> progress;
    auto start = bench::Clock::now();
    const auto status = shared::adaptive_download::download_files(runtime.context(), std::move(entries), progress, {work});
    // Braced initialisers are evaluated from left to right, so the clock is read first.
    const Run engine{bench::seconds_since(start), in_flight.peak()};
    if (!status.ok()) {
        std::fprintf(stderr, "download_files failed: %s\n", status.error().full_description().c_str());
        return 1;
    }

    // curl with 50 transfers at once.
    in_flight.reset();
    // curl does not create the directory of an output file by itself.
    fs::create_directories(work / "curl");
    {
        // The inner scope closes the file, so that the whole list is on disk before curl reads it.
        std::ofstream config(work / "curl.config");
        for (int i = 0; i < kFiles; ++i) config << "url = \"" << urls[i] << "\"\noutput = \"" << (work / "curl" / (std::to_string(i) + ".bin")).string() << "\"\n";
    }
    start = bench::Clock::now();
    // The time includes starting sh and curl. With --fail an HTTP error counts as a failed
    // transfer instead of saving the error page.
    const bool curl_ok = bench::run_shell("curl --silent --show-error --no-progress-meter --fail --parallel --parallel-max 50 -K \"$1\"", {(work / "curl.config").string()});
    const Run curl{bench::seconds_since(start), in_flight.peak()};
    if (!curl_ok) {
        std::fprintf(stderr, "curl failed\n");
        return 1;
    }

    // A fixed concurrency of 6.
    in_flight.reset();
    fs::create_directories(work / "fixed");
    start = bench::Clock::now();
    const bool fixed_ok = fixed_concurrency(urls, work / "fixed", 6);
    const Run fixed{bench::seconds_since(start), in_flight.peak()};
    if (!fixed_ok) {
        std::fprintf(stderr, "fixed-concurrency download failed\n");
        return 1;
    }

    std::printf("%d files of 1-50 KB, %lld ms server delay per response\n", kFiles, static_cast<long long>(kServerDelay.count()));
    report("download_files", engine);
    report("curl --parallel-max 50", curl);
    report("fixed concurrency 6", fixed);
    // Below 1 means that download_files was faster: 3.0 s against curl's 4.0 s prints 0.75. The
    // next ratio is the other way up, so there a larger number is better.
    std::printf("download_files / curl wall time: %.2f (target: at most 1.15)\n", engine.seconds / curl.seconds);
    std::printf("fixed 6 / download_files wall time: %.2f (target: at least 3)\n", fixed.seconds / engine.seconds);
    fs::remove_all(work);
    return 0;
}
