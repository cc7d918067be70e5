#pragma once

// A loopback HTTP server whose routes answer from a script: each request takes the next reply of
// its route (the last one repeats) and is recorded with its method, headers and body.

#include <chrono>
#include <deque>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "support/test_server.hpp"

namespace test_support {

struct ScriptedReply {
    int status = 200;
    std::string body;
    std::string content_type = "application/json";
    // Held back this long before the reply (until the server stops, at the most).
    std::chrono::milliseconds delay{0};
    // Held back until the test calls release(path): what must happen while the request waits
    // has happened, however slow the machine.
    bool held = false;
    // The connection breaks off in the middle of the body: the request fails in transport.
    bool cut = false;
};

// `reply`, held back until the test releases its path.
inline ScriptedReply held(ScriptedReply reply) {
    reply.held = true;
    return reply;
}

inline ScriptedReply cut_off() { return ScriptedReply{.status = 200, .body = "{", .cut = true}; }

// A reply that never comes while the test runs.
inline ScriptedReply stalled() { return ScriptedReply{.status = 200, .body = "{}", .delay = std::chrono::hours(1)}; }

struct RecordedRequest {
    std::string method;
    std::string path;
    std::string body;
    httplib::Headers headers;
    httplib::Params form;  // the body's pairs, for form posts

    std::string header(const std::string& name) const {
        const auto found = headers.find(name);
        return found == headers.end() ? std::string() : found->second;
    }
    std::string field(const std::string& name) const {
        const auto found = form.find(name);
        return found == form.end() ? std::string() : found->second;
    }
};

class ScriptedServer {
public:
    // The replies of GET or POST `path`, in order.
    void script(const std::string& method, const std::string& path, std::vector<ScriptedReply> replies) {
        {
            std::lock_guard lock(mutex_);
            scripts_[path] = std::deque<ScriptedReply>(replies.begin(), replies.end());
        }
        auto handler = [this, path](const httplib::Request& request, httplib::Response& response) { answer(path, request, response); };
        if (method == "GET") {
            server_.raw().Get(path, handler);
        } else {
            server_.raw().Post(path, handler);
        }
    }

    std::string url(std::string_view path = "") const { return server_.url(path); }

    // Lets the held replies of `path` go, now and from now on.
    void release(const std::string& path) { server_.release(path); }

    std::vector<RecordedRequest> requests(const std::string& path) const {
        std::lock_guard lock(mutex_);
        std::vector<RecordedRequest> found;
        for (const auto& request : requests_) {
            if (request.path == path) found.push_back(request);
        }
        return found;
    }
    std::size_t count(const std::string& path) const { return requests(path).size(); }
    // Paths in order of arrival.
    std::vector<std::string> paths() const {
        std::lock_guard lock(mutex_);
        std::vector<std::string> found;
        for (const auto& request : requests_) found.push_back(request.path);
        return found;
    }
    // Every header and body that reached the server, as one text (to look for what must not leak).
    std::string everything_sent() const {
        std::lock_guard lock(mutex_);
        std::string text;
        for (const auto& request : requests_) {
            text += request.path + "\n" + request.body + "\n";
            for (const auto& [name, value] : request.headers) text += name + ": " + value + "\n";
        }
        return text;
    }

private:
    void answer(const std::string& path, const httplib::Request& request, httplib::Response& response) {
        ScriptedReply reply;
        {
            std::lock_guard lock(mutex_);
            RecordedRequest recorded{.method = request.method, .path = path, .body = request.body, .headers = request.headers, .form = {}};
            if (request.get_header_value("Content-Type") == "application/x-www-form-urlencoded") {
                httplib::detail::parse_query_text(request.body, recorded.form);
            }
            requests_.push_back(std::move(recorded));
            auto& script = scripts_[path];
            reply = script.front();
            if (script.size() > 1) script.pop_front();
        }
        if (reply.held && !server_.await_release(path)) return;
        if (reply.delay.count() > 0 && !server_.wait(reply.delay)) return;
        response.status = reply.status;
        if (reply.cut) {
            response.set_content_provider(reply.body.size() + 100, reply.content_type,
                                          [body = reply.body](std::size_t offset, std::size_t, httplib::DataSink& sink) {
                                              return offset == 0 && sink.write(body.data(), body.size());
                                          });
            return;
        }
        response.set_content(reply.body, reply.content_type);
    }

    mutable std::mutex mutex_;
    std::map<std::string, std::deque<ScriptedReply>> scripts_;
    std::vector<RecordedRequest> requests_;
    TestServer server_;  // last: stopped first, while the scripts still exist
};

}  // namespace test_support
