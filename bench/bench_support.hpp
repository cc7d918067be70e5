#pragma once

// Helpers shared by the benchmark programs: timing, a loopback HTTP server that can take many
// connections at once, and running a shell pipeline.

#include <signal.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <httplib.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>

#include "process/child_process.hpp"

namespace bench {

using Clock = std::chrono::steady_clock;

inline double seconds_since(Clock::time_point start) {
    return std::chrono::duration<double>(Clock::now() - start).count();
}

// An HTTP server on 127.0.0.1 with 64 handler threads and a listen backlog deep enough for
// dozens of simultaneous connects (the library's own backlog is 5).
class LoopbackServer : public httplib::Server {
public:
    LoopbackServer() {
        new_task_queue = [] { return new httplib::ThreadPool(64); };
        set_keep_alive_max_count(1000000);
        set_tcp_nodelay(true);
    }
    ~LoopbackServer() override {
        stop();
        if (thread_.joinable()) thread_.join();
    }

    int start() {
        port_ = bind_to_any_port("127.0.0.1");
        ::listen(svr_sock_, 1024);  // Linux lets a listening socket grow its backlog
        thread_ = std::thread([this] { listen_after_bind(); });
        while (!is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
        return port_;
    }
    std::string url(const std::string& path) const { return "http://127.0.0.1:" + std::to_string(port_) + path; }

private:
    int port_ = 0;
    std::thread thread_;
};

// The highest resident set of this process so far, in KiB.
inline long peak_rss_kib() {
    rusage usage{};
    ::getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

// A LoopbackServer in a child process of its own, so that what it holds is not measured with the
// process under test. `add_routes(server)` sets it up in the child. Start it while the process has
// a single thread; it is ended when the object goes.
class ChildServer {
public:
    template <class AddRoutes>
    explicit ChildServer(AddRoutes add_routes) {
        int fds[2];
        if (::pipe(fds) != 0) std::exit(1);
        pid_ = ::fork();
        if (pid_ == 0) {
            LoopbackServer server;
            add_routes(server);
            const int port = server.start();
            if (::write(fds[1], &port, sizeof(port)) != sizeof(port)) _exit(1);
            for (;;) ::pause();
        }
        if (::read(fds[0], &port_, sizeof(port_)) != sizeof(port_)) std::exit(1);
        ::close(fds[0]);
        ::close(fds[1]);
    }
    ~ChildServer() {
        ::kill(pid_, SIGTERM);
        ::waitpid(pid_, nullptr, 0);
    }
    ChildServer(const ChildServer&) = delete;
    ChildServer& operator=(const ChildServer&) = delete;

    std::string url(const std::string& path) const { return "http://127.0.0.1:" + std::to_string(port_) + path; }

private:
    pid_t pid_ = -1;
    int port_ = 0;
};

// Counts requests being handled at once and the highest such count.
class InFlight {
public:
    class Scope {
    public:
        explicit Scope(InFlight& owner) : owner_(owner) {
            const int now = ++owner_.current_;
            int seen = owner_.peak_.load();
            while (now > seen && !owner_.peak_.compare_exchange_weak(seen, now)) {}
        }
        ~Scope() { --owner_.current_; }
        Scope(const Scope&) = delete;
        Scope& operator=(const Scope&) = delete;

    private:
        InFlight& owner_;
    };
    int peak() const { return peak_; }
    void reset() { peak_ = 0; }

private:
    std::atomic<int> current_{0};
    std::atomic<int> peak_{0};
};

// Runs `script` with sh, its positional parameters $1.. taken from `args`; true on exit status 0.
inline bool run_shell(const std::string& script, const std::vector<std::string>& args) {
    std::vector<std::string> argv{"sh", "-c", script, "sh"};
    argv.insert(argv.end(), args.begin(), args.end());
    auto child = shared::process::spawn(argv);
    if (!child.ok()) {
        std::fprintf(stderr, "cannot start sh: %s\n", child.error().full_description().c_str());
        return false;
    }
    const auto status = child->wait();
    return status.ok() && status->success();
}

// Runs `script` as run_shell does and returns its wall time in seconds; a failure ends the
// program with "<what> failed".
inline double timed_shell(const char* what, const std::string& script, const std::vector<std::string>& args) {
    const auto start = Clock::now();
    const bool ok = run_shell(script, args);
    const double elapsed = seconds_since(start);
    if (!ok) {
        std::fprintf(stderr, "%s failed\n", what);
        std::exit(1);
    }
    return elapsed;
}

}  // namespace bench
