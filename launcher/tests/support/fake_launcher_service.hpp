#pragma once

// The operator's launcher service on 127.0.0.1 for tests: the instance manifest, version
// documents, extra metadata and any other file at paths the test chooses, each with its SHA-1
// computed from the bytes served. A path can be made to fail with a status, to serve text that is
// not JSON or a body that never ends, and a request (or the second half of a body) can be held back until the test releases it. Every request is
// counted (see TestServer), and so is the most requests handled at once, which a delay before
// each response makes visible. Documents can be replaced while the service runs.

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "json/json.hpp"
#include "support/sha1_of.hpp"
#include "support/test_server.hpp"
#include "version/version_manifest.hpp"

namespace test_support {

// Where a file is served and what its bytes hash to.
struct Published {
    std::string url;
    std::string sha1;
    std::uint64_t size = 0;
};

class FakeLauncherService {
public:
    static constexpr std::string_view kManifestPath = "/data/version_manifest.json";

    FakeLauncherService() {
        server_.handle(R"(/.*)", [this](const httplib::Request& request, httplib::Response& response) {
            const InFlight in_flight(*this);
            wait_for_peak();
            if (const auto delay = response_delay_.load(); delay.count() > 0) server_.wait(delay);
            std::unique_lock lock(mutex_);
            if (auto hold = holds_.find(request.path); hold != holds_.end() && hold->second > 0) {
                --hold->second;
                const std::size_t generation = release_generation_;
                released_.wait(lock, [&] { return stopping_ || release_generation_ != generation; });
            }
            const auto route = routes_.find(request.path);
            if (route == routes_.end()) {
                response.status = 404;
                return;
            }
            response.status = route->second.status;
            if (route->second.endless) {
                const auto trickle = route->second.trickle;
                response.set_chunked_content_provider("application/octet-stream", [this, trickle](std::size_t offset, httplib::DataSink& sink) {
                    static const std::string blanks(65536, ' ');
                    if (offset >= kEndlessCap) {
                        sink.done();
                        return true;
                    }
                    if (trickle) return server_.wait(*trickle) && sink.write(blanks.data(), 200);
                    return server_.wait(std::chrono::milliseconds(0)) && sink.write(blanks.data(), blanks.size());
                });
                return;
            }
            if (midway_.contains(request.path)) {
                hold_midway(route->second.body, response);
                return;
            }
            response.set_content(route->second.body, "application/json");
        });
    }

    ~FakeLauncherService() {
        {
            std::lock_guard lock(mutex_);
            stopping_ = true;
        }
        released_.notify_all();
    }
    FakeLauncherService(const FakeLauncherService&) = delete;
    FakeLauncherService& operator=(const FakeLauncherService&) = delete;

    // The service's base address, as the launcher's build setting would hold it (no trailing "/").
    std::string base_url() const { return server_.url(""); }
    std::string url(std::string_view path) const { return server_.url(path); }
    TestServer& server() { return server_; }

    // Serves `body` at `path` from now on.
    Published publish(const std::string& path, std::string body) {
        Published published{url(path), sha1_of(body), body.size()};
        std::lock_guard lock(mutex_);
        routes_[path] = Route{200, std::move(body)};
        return published;
    }
    // `path` answers with a body that does not end before the client gives up from now on: blanks
    // without an announced length, up to kEndlessCap, so that a client that never gives up fails
    // its test instead of filling the disk.
    static constexpr std::size_t kEndlessCap = std::size_t{256} << 20;
    void publish_endless(const std::string& path) {
        std::lock_guard lock(mutex_);
        routes_[path] = Route{.status = 200, .body = {}, .endless = true};
    }
    // `path` answers with blanks that never end, 200 bytes every `interval` (2 KB a second for
    // 100 ms): a peer that keeps above the client's floor and never finishes.
    void publish_trickled(const std::string& path, std::chrono::milliseconds interval = std::chrono::milliseconds(100)) {
        std::lock_guard lock(mutex_);
        routes_[path] = Route{.status = 200, .body = {}, .endless = true, .trickle = interval};
    }
    // `path` answers with `status` (and a short text) from now on.
    void fail(const std::string& path, int status) {
        std::lock_guard lock(mutex_);
        routes_[path] = Route{status, "failure"};
    }

    // The next request for `path` waits (before its route is looked up) until
    // release_held_requests() or the end of the service.
    void hold_next_request(const std::string& path) {
        std::lock_guard lock(mutex_);
        ++holds_[path];
    }
    // Every request for `path` gets the first half of the body at once and the rest once
    // release_held_requests() is called: a download under way, its temporary file on disk. A
    // client that gives up on the pause and asks again is held the same way.
    void hold_bodies_midway(const std::string& path) {
        std::lock_guard lock(mutex_);
        midway_.insert(path);
    }
    // Lets the held requests go, and drops the holds whose request has not arrived yet: on a busy
    // machine the client may still be on its way, and must not be held after the release.
    void release_held_requests() {
        {
            std::lock_guard lock(mutex_);
            holds_.clear();
            midway_.clear();
            ++release_generation_;
        }
        released_.notify_all();
    }

    void publish_manifest(const std::vector<shared::version::VersionInfo>& versions) {
        publish(std::string(kManifestPath), shared::json::write(shared::version::VersionManifest{versions}));
    }

    // A version document at "/versions/<id>/<id>.json".
    shared::version::MetadataInfo publish_version(const nlohmann::json& document) {
        const std::string id = document.at("id");
        const Published published = publish(version_path(id), document.dump());
        return {id, published.url, published.sha1};
    }
    static std::string version_path(std::string_view id) { return "/versions/" + std::string(id) + "/" + std::string(id) + ".json"; }

    // Extra metadata at "/extra/<name>.json".
    Published publish_extra(std::string_view name, const nlohmann::json& document) {
        return publish(extra_path(name), document.dump());
    }
    static std::string extra_path(std::string_view name) { return "/extra/" + std::string(name) + ".json"; }

    // A published instance: the chain of documents, root first, the instance's own last, and
    // its extra metadata when given. Returns its manifest entry (not yet in the manifest).
    shared::version::VersionInfo publish_instance(const std::vector<nlohmann::json>& chain_root_first,
                                                  std::optional<std::string> display_name = std::nullopt,
                                                  const std::optional<nlohmann::json>& extra = std::nullopt) {
        shared::version::VersionInfo info;
        for (std::size_t i = 0; i + 1 < chain_root_first.size(); ++i) info.inherits_from.push_back(publish_version(chain_root_first[i]));
        const auto own = publish_version(chain_root_first.back());
        info.id = own.id;
        info.url = own.url;
        info.sha1 = own.sha1;
        info.name = std::move(display_name);
        if (extra) {
            const Published published = publish_extra(info.get_name(), *extra);
            info.extra_metadata_url = published.url;
            info.extra_metadata_sha1 = published.sha1;
        }
        return info;
    }

    // Every response waits this long first (0: none).
    void set_response_delay(std::chrono::milliseconds delay) { response_delay_ = delay; }
    // Every response waits until `count` requests have been in flight at once (or a minute has
    // passed), and then the response delay: a client that may send that many is seen doing so,
    // however slowly it starts them.
    void hold_responses_until_peak(int count) { held_until_peak_ = count; }
    // The most requests handled at the same time so far.
    int peak_in_flight() const { return peak_in_flight_; }

    std::size_t requests(std::string_view path) const { return server_.count(std::string(path)); }
    std::size_t total_requests() const { return server_.total(); }

private:
    struct Route {
        int status = 200;
        std::string body;
        bool endless = false;
        std::optional<std::chrono::milliseconds> trickle;  // endless, a few blanks at a time at this pace
    };

    // Called with the lock held: the body's first half now, the rest after the next release.
    void hold_midway(std::string body, httplib::Response& response) {
        const std::size_t generation = release_generation_;
        const std::size_t half = std::max<std::size_t>(1, body.size() / 2);
        response.set_content_provider(body.size(), "application/octet-stream",
                                      [this, body = std::move(body), half, generation](std::size_t offset, std::size_t, httplib::DataSink& sink) {
                                          if (offset == 0) return sink.write(body.data(), half);
                                          {
                                              std::unique_lock lock(mutex_);
                                              released_.wait(lock, [&] { return stopping_ || release_generation_ != generation; });
                                              if (stopping_) return false;
                                          }
                                          return sink.write(body.data() + offset, body.size() - offset);
                                      });
    }

    void wait_for_peak() {
        const int count = held_until_peak_;
        if (count == 0) return;
        std::unique_lock lock(mutex_);
        released_.wait_for(lock, std::chrono::minutes(1), [&] { return stopping_ || peak_in_flight_ >= count; });
    }

    // Counts one request in flight for its lifetime.
    class InFlight {
    public:
        explicit InFlight(FakeLauncherService& service) : service_(service) {
            const int now = ++service_.in_flight_;
            int peak = service_.peak_in_flight_;
            while (now > peak && !service_.peak_in_flight_.compare_exchange_weak(peak, now)) {}
            // Through the lock, so that a waiter between its look and its sleep is not missed.
            { const std::lock_guard lock(service_.mutex_); }
            service_.released_.notify_all();
        }
        ~InFlight() { --service_.in_flight_; }
        InFlight(const InFlight&) = delete;
        InFlight& operator=(const InFlight&) = delete;

    private:
        FakeLauncherService& service_;
    };

    std::atomic<std::chrono::milliseconds> response_delay_{std::chrono::milliseconds(0)};
    std::atomic<int> in_flight_ = 0;
    std::atomic<int> peak_in_flight_ = 0;
    std::atomic<int> held_until_peak_ = 0;  // 0: no hold
    mutable std::mutex mutex_;
    std::condition_variable released_;
    std::map<std::string, Route> routes_;
    std::map<std::string, int> holds_;  // path -> requests still to hold
    std::set<std::string> midway_;      // paths whose bodies pause halfway (hold_bodies_midway)
    std::size_t release_generation_ = 0;
    bool stopping_ = false;
    TestServer server_;  // last: stopped and joined first, while the state above still exists
};

// Version documents in the shapes the official and loader services publish, with the files
// they name (client jar, asset index) served by `service` and digests computed from those bytes.

// The "assetIndex" and "downloads" of game version `id`: an empty asset index and a client jar,
// both served by `service`.
inline nlohmann::json published_game_files(FakeLauncherService& service, const std::string& id) {
    const Published client = service.publish("/files/" + id + "/client.jar", "client jar of " + id);
    const Published index = service.publish("/files/indexes/" + id + ".json", R"({"objects":{}})");
    return {
        {"assetIndex", {{"id", id}, {"sha1", index.sha1}, {"size", index.size}, {"totalSize", 0}, {"url", index.url}}},
        {"downloads", {{"client", {{"sha1", client.sha1}, {"size", client.size}, {"url", client.url}}}}},
    };
}

// A modern release root: Java 17, argument lists, a client download and an asset index.
inline nlohmann::json root_document(FakeLauncherService& service, const std::string& id = "1.20.1",
                                    std::uint64_t java_major = 17) {
    nlohmann::json document = {
        {"id", id},
        {"type", "release"},
        {"mainClass", "net.minecraft.client.main.Main"},
        {"javaVersion", {{"component", "java-runtime-gamma"}, {"majorVersion", java_major}}},
        {"arguments",
         {{"game", {"--username", "${auth_player_name}", "--version", "${version_name}"}},
          {"jvm",
           {{{"rules", {{{"action", "allow"}, {"os", {{"name", "osx"}}}}}}, {"value", {"-XstartOnFirstThread"}}},
            "-Djava.library.path=${natives_directory}", "-cp", "${classpath}"}}}},
        {"assets", id},
        {"libraries",
         {{{"name", "com.mojang:brigadier:1.1.8"},
           {"downloads",
            {{"artifact",
              {{"path", "com/mojang/brigadier/1.1.8/brigadier-1.1.8.jar"},
               {"sha1", "5244ce82c3337bba4a196a3ce858bfaecc74404a"},
               {"size", 77392},
               {"url", service.url("/libraries/com/mojang/brigadier/1.1.8/brigadier-1.1.8.jar")}}}}}},
          {{"name", "org.ow2.asm:asm:9.3"}, {"url", service.url("/maven/")}},
          {{"name", "org.lwjgl:lwjgl:3.3.1"},
           {"downloads",
            {{"artifact",
              {{"path", "org/lwjgl/lwjgl/3.3.1/lwjgl-3.3.1.jar"},
               {"sha1", "ae58664f88e18a9bb2c77b063833ca7aaec484cb"},
               {"size", 724243},
               {"url", service.url("/libraries/org/lwjgl/lwjgl/3.3.1/lwjgl-3.3.1.jar")}}}}}}}},
    };
    document.update(published_game_files(service, id));
    return document;
}

// A loader child over `parent`: its own main class, appended arguments, a newer asm.
inline nlohmann::json loader_document(const std::string& id = "fabric-loader-0.15.11-1.20.1", const std::string& parent = "1.20.1") {
    return {
        {"id", id},
        {"inheritsFrom", parent},
        {"type", "release"},
        {"mainClass", "net.fabricmc.loader.impl.launch.knot.KnotClient"},
        {"arguments", {{"game", {"--fabric"}}, {"jvm", {"-DFabricMcEmu= net.minecraft.client.main.Main "}}}},
        {"libraries",
         {{{"name", "org.ow2.asm:asm:9.6"}, {"url", "https://maven.fabricmc.net/"}, {"sha1", "aa205cf0a06dbd8e04ece91c0b37c3f5d567546a"}},
          {{"name", "net.fabricmc:fabric-loader:0.15.11"}, {"url", "https://maven.fabricmc.net/"}}}},
    };
}

// A legacy document: "minecraftArguments" only, no "javaVersion", LWJGL 2 natives.
inline nlohmann::json legacy_document(FakeLauncherService& service, const std::string& id = "1.7.10") {
    nlohmann::json document = {
        {"id", id},
        {"type", "release"},
        {"mainClass", "net.minecraft.client.main.Main"},
        {"minecraftArguments", "--username ${auth_player_name} --version ${version_name} --gameDir ${game_directory}"},
        {"libraries",
         {{{"name", "org.lwjgl.lwjgl:lwjgl-platform:2.9.1"},
           {"natives", {{"linux", "natives-linux"}, {"osx", "natives-osx"}}},
           {"downloads",
            {{"classifiers",
              {{"natives-osx", {{"sha1", "63ac7da0f4a4785c7eadc0f8edc1e9dcc4dd08cb"}, {"url", service.url("/libraries/lwjgl-platform-natives-osx.jar")}}}}}}}},
          {{"name", "net.sf.jopt-simple:jopt-simple:4.5"}, {"url", service.url("/maven/")}}}},
    };
    document.update(published_game_files(service, id));
    return document;
}

// Extra metadata with an offline backend and one instance file.
inline nlohmann::json extra_document() {
    return {
        {"auth_backend", {{"type", "offline"}}},
        {"include", {{{"path", "config"}, {"overwrite", true}, {"objects", nlohmann::json::array()}}}},
        {"recommended_xmx", "4096M"},
    };
}

}  // namespace test_support
