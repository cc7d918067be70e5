#pragma once

// Loopback servers for tests: a real HTTP server on 127.0.0.1 with routes for files, fixed
// bodies, status codes and the usual faults (stalls, slow chunks, connections cut mid-body),
// counting the requests it receives; a socket that listens and never answers; a closed port.

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <httplib.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <filesystem>
#include <map>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace test_support {

class TestServer {
public:
    TestServer() {
        server_.new_task_queue = [] { return new httplib::ThreadPool(32); };
        server_.set_keep_alive_max_count(1000);
        // A reply goes out in several writes: without this, each later one waits for the client's
        // delayed acknowledgement of the first (some 40 ms per request).
        server_.set_tcp_nodelay(true);
        // The library gives up on a client that has not read for 5 s and cuts the body. A busy
        // machine can keep the client under test from reading that long, so only the faults a
        // test asks for cut a body; a minute, like the servers' other waits, still ends a test
        // whose client never reads.
        server_.set_write_timeout(60, 0);
        server_.set_pre_routing_handler([this](const httplib::Request& request, httplib::Response&) {
            std::lock_guard lock(mutex_);
            arrivals_.push_back(request.path);
            targets_.push_back(request.target);
            changed_.notify_all();
            return httplib::Server::HandlerResponse::Unhandled;
        });
        port_ = server_.bind_to_any_port("127.0.0.1");
        if (port_ <= 0) throw std::runtime_error("test server: no port");
        // The library listens with a backlog of 5: more simultaneous connects would lose their
        // first SYN and wait a second for the retry. Linux lets a listening socket grow it.
        ::listen(server_.socket(), 128);
        thread_ = std::thread([this] { server_.listen_after_bind(); });
        // Connections queue in the backlog until the accept loop runs, so requests may be sent
        // at once; waiting for it keeps stop() from racing the start.
        while (!server_.is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    ~TestServer() {
        {
            std::lock_guard lock(mutex_);
            stopping_ = true;
        }
        changed_.notify_all();
        server_.stop();
        thread_.join();
    }
    TestServer(const TestServer&) = delete;
    TestServer& operator=(const TestServer&) = delete;

    int port() const { return port_; }
    std::string url(std::string_view path) const { return "http://127.0.0.1:" + std::to_string(port_) + std::string(path); }
    httplib::Server& raw() { return server_; }

    // GET `path` with a handler of one's own.
    void handle(const std::string& path, httplib::Server::Handler handler) { server_.Get(path, std::move(handler)); }

    // The files below `dir`, under `mount` ("/files/a/b.jar" is dir/a/b.jar).
    void serve_dir(const std::filesystem::path& dir, const std::string& mount = "/files") {
        server_.set_mount_point(mount, dir.string());
    }

    void body(const std::string& path, std::string content, std::string content_type = "application/octet-stream") {
        handle(path, [content = std::move(content), content_type = std::move(content_type)](const httplib::Request&, httplib::Response& response) {
            response.set_content(content, content_type);
        });
    }

    void status(const std::string& path, int code, std::string content = "") {
        handle(path, [code, content = std::move(content)](const httplib::Request&, httplib::Response& response) {
            response.status = code;
            response.set_content(content, "text/plain");
        });
    }

    // Sends `head`, waits `pause`, then sends `tail` (Content-Length covers both).
    void paused_body(const std::string& path, std::string head, std::chrono::milliseconds pause, std::string tail) {
        handle(path, [this, head = std::move(head), pause, tail = std::move(tail)](const httplib::Request&, httplib::Response& response) {
            response.set_content_provider(head.size() + tail.size(), "application/octet-stream",
                                          [this, head, pause, tail](std::size_t offset, std::size_t, httplib::DataSink& sink) {
                                              if (offset == 0) return sink.write(head.data(), head.size());
                                              if (!wait(pause)) return false;
                                              return sink.write(tail.data(), tail.size());
                                          });
        });
    }

    // Sends the chunks one by one, `interval` apart (the first one at once).
    void slow_chunks(const std::string& path, std::vector<std::string> chunks, std::chrono::milliseconds interval) {
        handle(path, [this, chunks = std::move(chunks), interval](const httplib::Request&, httplib::Response& response) {
            std::size_t length = 0;
            for (const auto& chunk : chunks) length += chunk.size();
            response.set_content_provider(length, "application/octet-stream",
                                          [this, chunks, interval, next = std::size_t{0}](std::size_t, std::size_t, httplib::DataSink& sink) mutable {
                                              if (next > 0 && !wait(interval)) return false;
                                              const std::string& chunk = chunks[next++];
                                              return sink.write(chunk.data(), chunk.size());
                                          });
        });
    }

    // `content` followed by blanks up to `size` bytes (a JSON document stays one), sent in chunks
    // without an announced length. Chunks are made as they go out: a large size costs no memory.
    void chunked_body(const std::string& path, std::string content, std::uint64_t size) {
        handle(path, [content = std::move(content), size](const httplib::Request&, httplib::Response& response) {
            response.set_chunked_content_provider("application/octet-stream", [content, size](std::size_t offset, httplib::DataSink& sink) {
                if (offset >= size) {
                    sink.done();
                    return true;
                }
                std::string chunk = offset < content.size() ? content.substr(offset, 65536) : std::string();
                chunk.resize(static_cast<std::size_t>(std::min<std::uint64_t>(65536, size - offset)), ' ');
                return sink.write(chunk.data(), chunk.size());
            });
        });
    }

    // Announces `announced` bytes, sends `sent` (fewer) and closes the connection.
    void cut_body(const std::string& path, std::size_t announced, std::string sent) {
        handle(path, [announced, sent = std::move(sent)](const httplib::Request&, httplib::Response& response) {
            response.set_content_provider(announced, "application/octet-stream",
                                          [sent](std::size_t offset, std::size_t, httplib::DataSink& sink) {
                                              if (offset == 0) return sink.write(sent.data(), sent.size());
                                              return false;  // drop the connection
                                          });
        });
    }

    // Holds every request of `path` until release(path): the head and then a blank every few
    // milliseconds go out meanwhile (a JSON body may begin with blanks), so a client that gives up
    // is noticed at the next write and counted by dropped(path). Once released, `content` follows.
    // The type is never one the server compresses, which would keep the blanks back. The blanks
    // come at about 100 bytes a second, under the client's default floor: a hold longer than its
    // window (30 s) ends the request as a connection that timed out.
    void held_body(const std::string& path, std::string content) {
        handle(path, [this, path, content = std::move(content)](const httplib::Request&, httplib::Response& response) {
            hold(path, content, response);
        });
    }
    // Makes `response` a held answer of `path`, as held_body does (for handlers of one's own).
    void hold(const std::string& path, std::string content, httplib::Response& response) {
        response.set_chunked_content_provider("application/octet-stream", [this, path, content = std::move(content)](std::size_t, httplib::DataSink& sink) {
            while (!is_released(path)) {
                if (!sink.write(" ", 1)) {
                    std::lock_guard lock(mutex_);
                    ++dropped_[path];
                    return false;
                }
                if (!wait(std::chrono::milliseconds(10))) return false;
            }
            sink.write(content.data(), content.size());
            sink.done();
            return true;
        });
    }
    // Lets the held requests of `path` answer, now and from now on.
    void release(const std::string& path) {
        {
            std::lock_guard lock(mutex_);
            released_paths_.push_back(path);
        }
        changed_.notify_all();
    }
    // Waits (in a handler) until release(path); false when the server stops first.
    bool await_release(const std::string& path) {
        std::unique_lock lock(mutex_);
        changed_.wait(lock, [&] { return stopping_ || is_released_locked(path); });
        return !stopping_;
    }
    // Held requests of `path` whose client went away before the answer.
    std::size_t dropped(const std::string& path) const {
        std::lock_guard lock(mutex_);
        const auto found = dropped_.find(path);
        return found == dropped_.end() ? 0 : found->second;
    }

    // Waits up to `duration`, ending early when the server stops; false when it stopped.
    bool wait(std::chrono::milliseconds duration) {
        std::unique_lock lock(mutex_);
        return !changed_.wait_for(lock, duration, [this] { return stopping_; });
    }

    // Waits until `count` requests of `path` (or of any path) have arrived, so that a test or a
    // handler acts only after what it depends on has happened. False when the server stops first,
    // or after a minute, so that a request that never comes fails its test instead of hanging it.
    bool await_requests(const std::string& path, std::size_t count) {
        return await([&] { return static_cast<std::size_t>(std::count(arrivals_.begin(), arrivals_.end(), path)) >= count; });
    }
    bool await_total(std::size_t count) {
        return await([&] { return arrivals_.size() >= count; });
    }

    std::size_t count(const std::string& path) const {
        std::lock_guard lock(mutex_);
        return static_cast<std::size_t>(std::count(arrivals_.begin(), arrivals_.end(), path));
    }
    std::size_t total() const {
        std::lock_guard lock(mutex_);
        return arrivals_.size();
    }
    // Request paths in order of arrival.
    std::vector<std::string> arrivals() const {
        std::lock_guard lock(mutex_);
        return arrivals_;
    }

    // Request targets as sent, before percent-decoding ("/a%20b?q=1"), in order of arrival.
    std::vector<std::string> targets() const {
        std::lock_guard lock(mutex_);
        return targets_;
    }

private:
    template <class Predicate>
    bool await(Predicate arrived) {
        std::unique_lock lock(mutex_);
        return changed_.wait_for(lock, std::chrono::minutes(1), [&] { return stopping_ || arrived(); }) && !stopping_;
    }

    bool is_released(const std::string& path) const {
        std::lock_guard lock(mutex_);
        return is_released_locked(path);
    }
    bool is_released_locked(const std::string& path) const {
        return std::find(released_paths_.begin(), released_paths_.end(), path) != released_paths_.end();
    }

    struct Server : httplib::Server {
        int socket() const { return svr_sock_; }
    };

    Server server_;
    int port_ = 0;
    std::thread thread_;
    mutable std::mutex mutex_;
    std::condition_variable changed_;  // a request arrived, a path was released, or the server is stopping
    bool stopping_ = false;
    std::vector<std::string> arrivals_;
    std::vector<std::string> targets_;
    std::vector<std::string> released_paths_;
    std::map<std::string, std::size_t> dropped_;
};

// A socket that accepts connections (the kernel completes them) but never reads or answers.
class SilentServer {
public:
    SilentServer() {
        fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof(address);
        if (fd_ < 0 || ::bind(fd_, reinterpret_cast<sockaddr*>(&address), length) != 0 || ::listen(fd_, 16) != 0 ||
            ::getsockname(fd_, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
            throw std::runtime_error("silent server: no socket");
        }
        port_ = ntohs(address.sin_port);
    }
    ~SilentServer() { ::close(fd_); }
    SilentServer(const SilentServer&) = delete;
    SilentServer& operator=(const SilentServer&) = delete;

    std::string url(std::string_view path) const { return "http://127.0.0.1:" + std::to_string(port_) + std::string(path); }

private:
    int fd_ = -1;
    int port_ = 0;
};

// The address of a loopback port where nothing listens (a server that is offline).
inline std::string offline_url(std::string_view path) {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof(address);
    ::bind(fd, reinterpret_cast<sockaddr*>(&address), length);
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
    ::close(fd);  // bound, never listened on, now released: connecting is refused
    return "http://127.0.0.1:" + std::to_string(ntohs(address.sin_port)) + std::string(path);
}

}  // namespace test_support
