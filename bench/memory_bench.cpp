// Peak resident memory while download_files fetches one 1 GiB file from a local server (run in
// a child process, so that only the downloading side is measured).
//
// Usage: memory_bench [work directory]   (default: a fresh directory below <temp>)

#include <cstdio>
#include <filesystem>

#include "adaptive_download/download_files.hpp"
#include "bench_support.hpp"
#include "files/sha1.hpp"
#include "progress/progress_bar.hpp"
#include "runtime/runtime.hpp"

namespace fs = std::filesystem;

namespace {

constexpr std::size_t kSize = std::size_t{1} << 30;
constexpr std::size_t kBlock = 64 * 1024;

// The file's content: a block of bytes that depends on its index.
std::string block(std::size_t index) {
    std::string data(kBlock, '\0');
    for (std::size_t i = 0; i < kBlock; ++i) data[i] = static_cast<char>((index * 131 + i * 7) & 0xFF);
    return data;
}

}  // namespace

int main(int argc, char** argv) {
    // First, while this process has a single thread.
    const bench::ChildServer server([](bench::LoopbackServer& routes) {
        routes.Get("/big", [](const httplib::Request&, httplib::Response& response) {
            response.set_content_provider(kSize, "application/octet-stream", [](std::size_t offset, std::size_t, httplib::DataSink& sink) {
                const std::string data = block(offset / kBlock);
                return sink.write(data.data(), data.size());
            });
        });
    });

    const fs::path work = argc > 1 ? fs::path(argv[1]) : fs::temp_directory_path() / ("sorvel-bench-memory-" + std::to_string(::getpid()));
    fs::remove_all(work);
    fs::create_directories(work);

    auto digest = shared::files::Sha1::create().value();
    for (std::size_t i = 0; i < kSize / kBlock; ++i) digest.update(block(i));
    const long before = bench::peak_rss_kib();

    shared::runtime::Runtime runtime("bench");
    shared::progress::NoProgressBar<int> progress;
    const std::string url = server.url("/big");
    const auto start = bench::Clock::now();
    const auto status = shared::adaptive_download::download_files(
        runtime.context(), {{url, work / "big.bin", digest.hex_digest()}}, progress, {work});
    const double seconds = bench::seconds_since(start);
    const long after = bench::peak_rss_kib();
    if (!status.ok()) {
        std::fprintf(stderr, "download failed: %s\n", status.error().full_description().c_str());
        return 1;
    }
    std::printf("1 GiB in %.2f s (%.0f MB/s), file size %ju\n", seconds, 1024.0 / seconds, static_cast<std::uintmax_t>(fs::file_size(work / "big.bin")));
    std::printf("peak resident set: %.1f MB before, %.1f MB after the download (target: under 64 MB)\n", before / 1024.0, after / 1024.0);
    fs::remove_all(work);
    return 0;
}
