// Hashing throughput of get_download_entries against sha1sum run in parallel on every core,
// over the same tree of 4,000 files (1 KB to 2 MB, 500 MB in all) with the page cache warm.
//
// Usage: hash_bench [tree directory]   (default: <temp>/sorvel-bench-hash; created once, kept)

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <random>
#include <vector>

#include "bench_support.hpp"
#include "files/files.hpp"
#include "platform/platform.hpp"
#include "progress/progress_bar.hpp"
#include "runtime/runtime.hpp"

namespace fs = std::filesystem;

namespace {

constexpr int kFiles = 4000;
constexpr std::uint64_t kMinSize = 1024;
constexpr std::uint64_t kMaxSize = 2 * 1024 * 1024;
constexpr std::uint64_t kTotal = 500ULL * 1024 * 1024;

// File sizes spread evenly on a log scale between the bounds, scaled to the total.
std::vector<std::uint64_t> file_sizes() {
    std::mt19937_64 random(42);
    // A uniform exponent gives each doubling of the size about the same share of files. From 1 KB
    // to 2 MB there are 11 doublings, so about 364 of the 4,000 files fall into each before
    // scaling.
    std::uniform_real_distribution<double> exponent(std::log(kMinSize), std::log(kMaxSize));
    std::vector<double> raw(kFiles);
    for (double& size : raw) size = std::exp(exponent(random));
    std::vector<std::uint64_t> sizes(kFiles);
    double scale = 1.0;
    // One scaling is not enough, because sizes held at a bound do not follow the scale. Each round
    // corrects by the remaining ratio: a sum of 400 MB multiplies the scale by 1.25, and the next
    // round measures what the clamping took away.
    for (int round = 0; round < 20; ++round) {
        std::uint64_t sum = 0;
        for (int i = 0; i < kFiles; ++i) {
            sizes[i] = std::clamp<std::uint64_t>(static_cast<std::uint64_t>(raw[i] * scale), kMinSize, kMaxSize);
            sum += sizes[i];
        }
        scale *= static_cast<double>(kTotal) / static_cast<double>(sum);
    }
    return sizes;
}

// Returns the paths of the tree and writes the files only if no earlier run finished doing so.
std::vector<fs::path> make_tree(const fs::path& root) {
    const auto sizes = file_sizes();
    std::vector<fs::path> paths;
    // This marker is written after the last file, so a tree whose creation was interrupted is
    // written again from the start.
    const bool exists = fs::exists(root / "complete");
    std::mt19937_64 random(7);
    std::vector<std::uint64_t> buffer;
    for (int i = 0; i < kFiles; ++i) {
        // Spreads the files over 40 directories of 100 each; file 85 becomes 5/85.bin.
        const fs::path path = root / std::to_string(i % 40) / (std::to_string(i) + ".bin");
        paths.push_back(path);
        if (exists) continue;
        fs::create_directories(path.parent_path());
        // One word more than the whole words in the size covers any remainder: 1,030 bytes take
        // 129 words, or 1,032 bytes, of which 1,030 are written.
        buffer.resize(sizes[i] / 8 + 1);
        for (auto& word : buffer) word = random();
        std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(buffer.data()), static_cast<std::streamsize>(sizes[i]));
    }
    if (!exists) std::ofstream(root / "complete") << "ok\n";
    return paths;
}

double engine_seconds(const std::vector<fs::path>& paths) {
    shared::runtime::Runtime runtime("bench");
    std::vector<shared::files::CheckEntry> entries;
    for (const auto& path : paths) entries.push_back({"http://unused/", path, std::string(40, '0')});
    shared::progress::NoProgressBar<int> progress;
    const auto start = bench::Clock::now();
    const auto downloads = shared::files::get_download_entries(runtime.context(), std::move(entries), progress);
    const double elapsed = bench::seconds_since(start);
    // The time counts only if each path comes back as a download, so that no file was left out of
    // the result.
    if (!downloads.ok() || downloads->size() != paths.size()) {
        std::fprintf(stderr, "hashing failed\n");
        std::exit(1);
    }
    return elapsed;
}

double sha1sum_seconds(const fs::path& root) {
    // The name pattern leaves out the marker file. Each sha1sum gets at most 64 files, so 4,000
    // files need at least 63 processes, whose start is part of the time.
    return bench::timed_shell("sha1sum", "find \"$1\" -name '*.bin' -type f -print0 | xargs -0 -P \"$2\" -n 64 sha1sum > /dev/null",
                              {root.string(), std::to_string(shared::platform::logical_cpu_count())});
}

}  // namespace

int main(int argc, char** argv) {
    const fs::path root = argc > 1 ? fs::path(argv[1]) : fs::temp_directory_path() / "sorvel-bench-hash";
    const auto paths = make_tree(root);
    std::uint64_t bytes = 0;
    // Measured on disk, as the tree may come from an earlier run.
    for (const auto& path : paths) bytes += fs::file_size(path);
    const double megabytes = static_cast<double>(bytes) / (1024.0 * 1024.0);

    // One untimed round of each warms the page cache; then the best of three counts.
    sha1sum_seconds(root);
    engine_seconds(paths);
    // Larger than any real time, so the first round replaces it.
    double engine = 1e9;
    double reference = 1e9;
    for (int round = 0; round < 3; ++round) {
        engine = std::min(engine, engine_seconds(paths));
        reference = std::min(reference, sha1sum_seconds(root));
    }
    std::printf("tree: %d files, %.1f MB, %u logical CPUs\n", kFiles, megabytes, shared::platform::logical_cpu_count());
    std::printf("get_download_entries: %.3f s, %.0f MB/s\n", engine, megabytes / engine);
    std::printf("parallel sha1sum:     %.3f s, %.0f MB/s\n", reference, megabytes / reference);
    // Both sides hash the same bytes, so the inverse ratio of the times is the ratio of the
    // throughputs: 0.45 s for sha1sum against 0.50 s gives 0.90.
    std::printf("ratio: %.2f (target: at least 0.90)\n", reference / engine);
    return 0;
}
