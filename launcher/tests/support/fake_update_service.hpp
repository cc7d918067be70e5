#pragma once

// The launcher service's update files on a loopback server: the version file and the archive
// (with or without an announced length, cut short, or with its published SHA-256).

#include <string>

#include <httplib.h>

#include "self_update/update_service.hpp"
#include "support/test_server.hpp"

namespace test_support {

class FakeUpdateService {
public:
    static constexpr const char* kVersionPath = "/launcher/version_linux.txt";
    static constexpr const char* kArchivePath = "/launcher/sorvel_launcher_linux.tar.gz";
    static constexpr const char* kSha256Path = "/launcher/sorvel_launcher_linux.tar.gz.sha256";

    TestServer server;

    launcher::self_update::UpdateEndpoints endpoints() const {
        return launcher::self_update::UpdateEndpoints::from_base(server.url("/launcher"));
    }

    void version(std::string body) { server.body(kVersionPath, std::move(body), "text/plain"); }

    // The version that answers only after release_version(): a test draws the window's first
    // frame while the check is still running, however slowly the test itself is scheduled.
    void held_version(std::string body) {
        server.handle(kVersionPath, [this, body = std::move(body)](const httplib::Request&, httplib::Response& response) {
            if (server.await_release(kVersionPath)) response.set_content(body, "text/plain");
        });
    }
    void release_version() { server.release(kVersionPath); }

    // The archive with its length announced, or sent in chunks without one.
    void archive(std::string bytes, bool announce_length = true) {
        if (announce_length) {
            server.body(kArchivePath, std::move(bytes));
            return;
        }
        server.handle(kArchivePath, [bytes = std::move(bytes)](const httplib::Request&, httplib::Response& response) {
            response.set_chunked_content_provider("application/octet-stream", [bytes](std::size_t offset, httplib::DataSink& sink) {
                if (offset >= bytes.size()) {
                    sink.done();
                    return true;
                }
                const std::size_t length = std::min<std::size_t>(4096, bytes.size() - offset);
                return sink.write(bytes.data() + offset, length);
            });
        });
    }

    void sha256(std::string text) { server.body(kSha256Path, std::move(text), "text/plain"); }
};

}  // namespace test_support
