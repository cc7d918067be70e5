#pragma once

// A point where a child program that the test starts (a script standing in for a new copy of the
// launcher) waits until the test lets it go on: a FIFO the script reads a line from. Before it
// reads, the script writes its process id beside it, so the test knows that it is there and which
// process it is. The script side is the shell function `passes` (Gate::shell_function).

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <filesystem>
#include <optional>
#include <string>

#include "support/eventually.hpp"
#include "support/temp_dir.hpp"

namespace test_support {

class Gate {
public:
    explicit Gate(std::filesystem::path path) : path_(std::move(path)) {
        std::filesystem::remove(path_);
        std::filesystem::remove(pid_file());
        if (::mkfifo(path_.c_str(), 0600) != 0) throw std::runtime_error("mkfifo " + path_.string());
    }
    ~Gate() {
        std::error_code ec;
        std::filesystem::remove(path_, ec);
        std::filesystem::remove(pid_file(), ec);
    }
    Gate(const Gate&) = delete;
    Gate& operator=(const Gate&) = delete;

    const std::filesystem::path& path() const { return path_; }

    // The process waiting there, once one has arrived (within `limit`).
    std::optional<pid_t> arrival(std::chrono::milliseconds limit = std::chrono::seconds(60)) const {
        if (!eventually([&] { return std::filesystem::exists(pid_file()); }, limit)) return std::nullopt;
        return static_cast<pid_t>(std::stol(read_all(pid_file())));
    }

    // Lets the waiting process go on, once: the gate is gone afterwards, so a later start of the
    // same script passes freely. False when no process reads there within `limit` (it has gone,
    // killed with the launcher that started it).
    bool release(std::chrono::milliseconds limit = std::chrono::seconds(20)) const {
        int fd = -1;
        // Opening without a reader fails (ENXIO) instead of waiting for one.
        const bool open = eventually([&] { return (fd = ::open(path_.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC)) >= 0; }, limit);
        std::filesystem::remove(path_);
        if (!open) return false;
        const bool written = ::write(fd, "go\n", 3) == 3;
        ::close(fd);
        return written;
    }

    // The shell function a script calls as `passes "$GATE"` to wait at the gate while there is one.
    static std::string shell_function() {
        return "passes() { [ -p \"$1\" ] || return 0; echo $$ > \"$1.pid.tmp\" && mv \"$1.pid.tmp\" \"$1.pid\" && read -r _ < \"$1\"; }\n";
    }

private:
    std::filesystem::path pid_file() const { return path_.string() + ".pid"; }

    std::filesystem::path path_;
};

}  // namespace test_support
