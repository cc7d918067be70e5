#include "logs/logs.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <optional>

#include "files/file_io.hpp"

namespace shared::logs {

namespace {

struct Logger {
    int fd = -1;
    std::mutex file_lock;  // serialises whole records: file first, then standard error
    std::vector<Directive> directives;
    Level max_level = Level::Info;
};

struct CaptureState {
    std::vector<Record> records;
};

// The process-wide logger: installed once and kept for the rest of the process.
std::atomic<Logger*> g_logger{nullptr};
std::atomic<bool> g_capture_active{false};
std::mutex g_capture_lock;
CaptureState* g_capture = nullptr;  // guarded by g_capture_lock

std::string lower(std::string_view text) {
    std::string out(text);
    std::transform(out.begin(), out.end(), out.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return out;
}

std::optional<Level> parse_level(std::string_view text) {
    const std::string name = lower(text);
    if (name == "off") return Level::Off;
    if (name == "error") return Level::Error;
    if (name == "warn") return Level::Warn;
    if (name == "info") return Level::Info;
    if (name == "debug") return Level::Debug;
    if (name == "trace") return Level::Trace;
    return std::nullopt;
}

bool path_matches(std::string_view path, std::string_view target) {
    if (path.empty()) return true;
    if (!target.starts_with(path)) return false;
    return target.size() == path.size() || target.substr(path.size()).starts_with("::");
}

std::string_view trim(std::string_view text) {
    const auto first = text.find_first_not_of(" \t");
    if (first == std::string_view::npos) return {};
    const auto last = text.find_last_not_of(" \t");
    return text.substr(first, last - first + 1);
}

}  // namespace

std::string_view level_name(Level level) {
    switch (level) {
        case Level::Error: return "ERROR";
        case Level::Warn: return "WARN";
        case Level::Info: return "INFO";
        case Level::Debug: return "DEBUG";
        case Level::Trace: return "TRACE";
        case Level::Off: break;
    }
    return "OFF";
}

std::vector<Directive> parse_directives(std::string_view spec, std::vector<std::string>* warnings) {
    std::vector<Directive> directives;
    while (!spec.empty()) {
        const auto comma = spec.find(',');
        const std::string_view part = trim(spec.substr(0, comma));
        spec = comma == std::string_view::npos ? std::string_view{} : spec.substr(comma + 1);
        if (part.empty()) continue;

        const auto eq = part.find('=');
        if (eq == std::string_view::npos) {
            if (auto level = parse_level(part)) {
                directives.push_back({"", *level});
            } else {
                directives.push_back({std::string(part), Level::Trace});  // a bare path enables everything below it
            }
            continue;
        }
        const std::string_view path = trim(part.substr(0, eq));
        const auto level = parse_level(trim(part.substr(eq + 1)));
        if (!level || part.find('=', eq + 1) != std::string_view::npos) {
            if (warnings) warnings->push_back(fmt::format("invalid logging directive '{}', ignoring it", part));
            continue;
        }
        directives.push_back({std::string(path), *level});
    }
    return directives;
}

Level level_for(const std::vector<Directive>& directives, std::string_view target) {
    Level level = Level::Info;
    std::size_t best = 0;
    bool matched = false;
    for (const auto& d : directives) {
        if (!path_matches(d.path, target)) continue;
        if (!matched || d.path.size() >= best) {
            level = d.level;
            best = d.path.size();
            matched = true;
        }
    }
    return level;
}

namespace {

// The log grows across runs, but never into something else through its name: a link left there,
// a FIFO (which would block the start until a reader came, and hand it the lines) or a second name
// of another file (a hard link) is replaced by a new file of its own. Opening never waits. A
// device is written as it is (a caller may log to /dev/null), never removed.
bool replaced_at_open(const struct stat& info) {
    return S_ISLNK(info.st_mode) || S_ISFIFO(info.st_mode) || S_ISSOCK(info.st_mode) || (S_ISREG(info.st_mode) && info.st_nlink != 1);
}

bool replaced_at_open(const std::filesystem::path& log_file) {
    struct stat info {};
    return ::lstat(log_file.c_str(), &info) == 0 && replaced_at_open(info);
}

int open_log_file(const std::filesystem::path& log_file) {
    constexpr int kFlags = O_WRONLY | O_APPEND | O_CREAT | O_NOFOLLOW | O_NOCTTY | O_CLOEXEC;
    if (!replaced_at_open(log_file)) {
        const int fd = ::open(log_file.c_str(), kFlags | O_NONBLOCK, 0666);
        if (fd < 0) {
            // A link, or a FIFO without a reader, fails; anything else (a directory, no
            // permission) stops the start.
            const int error = errno;
            if (!replaced_at_open(log_file)) {
                errno = error;
                return -1;
            }
        } else {
            struct stat info {};
            if (::fstat(fd, &info) == 0 && !replaced_at_open(info)) {
                (void)::fcntl(fd, F_SETFL, O_APPEND);  // writes wait again, as a file's always did
                return fd;
            }
            ::close(fd);  // something to replace was put there meanwhile
        }
    }
    if (::unlink(log_file.c_str()) != 0 && errno != ENOENT) return -1;
    return ::open(log_file.c_str(), kFlags | O_EXCL, 0666);
}

}  // namespace

Status setup_logger(const std::filesystem::path& log_file) {
    const int fd = open_log_file(log_file);
    if (fd < 0) return Error::from_errno(errno);

    auto* logger = new Logger();  // lives until the process ends
    logger->fd = fd;
    std::vector<std::string> warnings;
    if (const char* spec = std::getenv(std::string(kFilterVariable).c_str())) {
        logger->directives = parse_directives(spec, &warnings);
    }
    // The most verbose level any directive allows, so that other calls are skipped at once.
    Level base = Level::Info;
    for (const auto& d : logger->directives) {
        if (d.path.empty()) base = d.level;
    }
    logger->max_level = base;
    for (const auto& d : logger->directives) logger->max_level = std::max(logger->max_level, d.level);
    for (const auto& warning : warnings) std::fprintf(stderr, "warning: %s\n", warning.c_str());

    Logger* expected = nullptr;
    if (!g_logger.compare_exchange_strong(expected, logger)) {
        ::close(fd);
        delete logger;
        return Error("the logger is already set up");
    }
    return {};
}

bool enabled(Level level, std::string_view target) {
    if (level == Level::Off) return false;
    if (g_capture_active.load(std::memory_order_acquire)) return true;
    const Logger* logger = g_logger.load(std::memory_order_acquire);
    if (logger == nullptr || level > logger->max_level) return false;
    return level <= level_for(logger->directives, target);
}

void write(Level level, std::string_view target, std::string_view message) {
    if (g_capture_active.load(std::memory_order_acquire)) {
        std::lock_guard lock(g_capture_lock);
        if (g_capture) g_capture->records.push_back({level, std::string(target), std::string(message)});
    }
    Logger* logger = g_logger.load(std::memory_order_acquire);
    if (logger == nullptr || level > level_for(logger->directives, target)) return;

    std::string line;
    line.reserve(message.size() + 10);
    line += level_name(level);
    line += " - ";
    line += message;
    line += '\n';

    std::lock_guard lock(logger->file_lock);
    // A record that cannot be written is lost; logging never fails its caller.
    (void)files::write_all(logger->fd, line);
    (void)files::write_all(STDERR_FILENO, line);
}

LogCapture::LogCapture() {
    std::lock_guard lock(g_capture_lock);
    if (g_capture != nullptr) {
        std::fprintf(stderr, "LogCapture: a capture is already active\n");
        std::abort();
    }
    g_capture = new CaptureState();
    g_capture_active.store(true, std::memory_order_release);
}

LogCapture::~LogCapture() {
    std::lock_guard lock(g_capture_lock);
    g_capture_active.store(false, std::memory_order_release);
    delete g_capture;
    g_capture = nullptr;
}

std::vector<Record> LogCapture::records() const {
    std::lock_guard lock(g_capture_lock);
    return g_capture->records;
}

std::vector<std::string> LogCapture::messages(Level level) const {
    std::vector<std::string> out;
    for (auto& record : records()) {
        if (level == Level::Off || record.level == level) out.push_back(record.message);
    }
    return out;
}

}  // namespace shared::logs
