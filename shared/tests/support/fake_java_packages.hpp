#pragma once

// The Java package metadata service on a loopback server: it answers each archive type's query
// with the JSON text it was given ("[]" when none) and serves offered archives, writing down the
// request target (path and query) of every query.

#include <filesystem>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "support/temp_dir.hpp"
#include "support/test_server.hpp"

namespace test_support {

class FakeJavaPackages {
public:
    static constexpr const char* kQueryPath = "/metadata/v1/zulu/packages/";

    explicit FakeJavaPackages(TestServer& server) : server_(server) {
        server_.handle(kQueryPath, [this](const httplib::Request& request, httplib::Response& response) {
            std::lock_guard lock(mutex_);
            queries_.push_back(request.target);
            const auto found = answers_.find(request.get_param_value("archive_type"));
            if (found == answers_.end()) {
                response.set_content("[]", "application/json");
                return;
            }
            response.status = found->second.status;
            response.set_content(found->second.body, "application/json");
        });
    }

    // The service's base address (scheme and host).
    std::string base_url() const { return server_.url(""); }

    void answer(const std::string& archive_type, std::string body, int status = 200) {
        std::lock_guard lock(mutex_);
        answers_[archive_type] = {status, std::move(body)};
    }

    // Lists one package of that archive type whose archive, the file `archive`, is served at
    // `url_path` (which may carry a query).
    void offer(const std::string& archive_type, const std::string& url_path, const std::filesystem::path& archive) {
        offer_archive(archive_type, url_path, archive, false);
    }
    // The same, but every request of the archive waits for the server's release of its path (the
    // part before the query), so a test acts while a download is under way.
    void offer_held(const std::string& archive_type, const std::string& url_path, const std::filesystem::path& archive) {
        offer_archive(archive_type, url_path, archive, true);
    }

    // The request targets of the queries, in order of arrival.
    std::vector<std::string> queries() const {
        std::lock_guard lock(mutex_);
        return queries_;
    }

private:
    void offer_archive(const std::string& archive_type, const std::string& url_path, const std::filesystem::path& archive, bool held) {
        answer(archive_type, R"([{"java_version":[17,0,9],"download_url":")" + server_.url(url_path) + R"("},{"download_url":"x"}])");
        const std::string path = url_path.substr(0, url_path.find('?'));
        server_.handle(path, [this, path, held, content = read_all(archive)](const httplib::Request&, httplib::Response& response) {
            if (held && !server_.await_release(path)) return;
            response.set_content(content, "application/octet-stream");
        });
    }

    struct Answer {
        int status = 200;
        std::string body;
    };
    TestServer& server_;
    mutable std::mutex mutex_;
    std::map<std::string, Answer> answers_;
    std::vector<std::string> queries_;
};

}  // namespace test_support
