/*
 * Serves made-up version documents whose addresses and digests agree with the list that points at
 * them. Constructing the class does nearly all the work: it parses the constant list, derives a
 * document for each entry, registers its route, and rewrites the entry to match. The accessors
 * then only read that stored result. The list itself gets a route only on request, so a test can
 * first register another answer for its path.
 */
#pragma once

// The official game metadata service on a loopback server: a few entries cut from a copy of the
// real version list, each with a real-shaped version document (Java 17) served at the entry's
// path, and, once serve_list() is called, the list itself at "/mc/game/version_manifest_v2.json".

#include <map>
#include <stdexcept>
#include <string>
#include <string_view>

#include "json/json.hpp"
#include "support/sha1_of.hpp"
#include "support/test_server.hpp"
#include "version/fixtures.hpp"
#include "version/version_manifest.hpp"

namespace test_support {

// The constructor replaces each "url" origin and each "sha1", while the other fields are kept as
// parsed. Every "url" must begin with the constructor's kOrigin, and ids must differ because they
// key the stored documents. The ids under "latest" have no entry in "versions", so entry() throws
// for them.
inline constexpr std::string_view kOfficialVersionList = R"json({
  "latest": {"release": "26.2", "snapshot": "26.3-snapshot-9"},
  "versions": [
    {"id": "1.21.1", "type": "release", "url": "https://piston-meta.mojang.com/v1/packages/9d4b0811c18ea0e0968693b971233c49d89b9ced/1.21.1.json",
     "time": "2026-08-17T06:34:33+00:00", "releaseTime": "2024-08-08T12:24:45+00:00", "sha1": "9d4b0811c18ea0e0968693b971233c49d89b9ced", "complianceLevel": 1},
    {"id": "1.21", "type": "release", "url": "https://piston-meta.mojang.com/v1/packages/122160796575e77f74823e7ed27affbaa7b64afc/1.21.json",
     "time": "2026-08-17T06:34:33+00:00", "releaseTime": "2024-06-13T08:24:03+00:00", "sha1": "122160796575e77f74823e7ed27affbaa7b64afc", "complianceLevel": 1},
    {"id": "1.20.4", "type": "release", "url": "https://piston-meta.mojang.com/v1/packages/779ab2f075fd7f71ef68c3e4f959eb600a48f989/1.20.4.json",
     "time": "2026-08-17T06:31:58+00:00", "releaseTime": "2023-12-07T12:56:20+00:00", "sha1": "779ab2f075fd7f71ef68c3e4f959eb600a48f989", "complianceLevel": 1},
    {"id": "1.20.1", "type": "release", "url": "https://piston-meta.mojang.com/v1/packages/e846101ba6cf0b548e8b71624c7351b6458c5349/1.20.1.json",
     "time": "2026-08-17T06:45:12+00:00", "releaseTime": "2023-06-12T13:25:51+00:00", "sha1": "e846101ba6cf0b548e8b71624c7351b6458c5349", "complianceLevel": 1},
    {"id": "1.14 Pre-Release 1", "type": "snapshot", "url": "https://piston-meta.mojang.com/v1/packages/76dd36e6b4fb2db5e474dd3b44cd96f3f498433d/1.14%20Pre-Release%201.json",
     "time": "2023-06-07T11:25:16+00:00", "releaseTime": "2019-04-10T14:24:16+00:00", "sha1": "76dd36e6b4fb2db5e474dd3b44cd96f3f498433d", "complianceLevel": 0},
    {"id": "1.7.10", "type": "release", "url": "https://piston-meta.mojang.com/v1/packages/ed5d8789ed29872ea2ef1c348302b0c55e3f3468/1.7.10.json",
     "time": "2021-12-15T15:44:05+00:00", "releaseTime": "2014-05-14T17:29:23+00:00", "sha1": "ed5d8789ed29872ea2ef1c348302b0c55e3f3468", "complianceLevel": 0}
  ]
})json";

class FakeOfficialService {
public:
    static constexpr std::string_view kListPath = "/mc/game/version_manifest_v2.json";

    explicit FakeOfficialService(TestServer& server) : server_(server) {
        constexpr std::string_view kOrigin = "https://piston-meta.mojang.com";
        shared::version::VersionManifest list = shared::version::VersionManifest::from_bytes(kOfficialVersionList).value();
        for (auto& entry : list.versions) {
            // Cuts off the origin by length alone, leaving a path such as
            // "/v1/packages/.../1.21.json", still percent-encoded.
            const std::string path = entry.url.substr(kOrigin.size());
            Document& document = documents_[entry.id];
            // Routes are matched against the decoded path, so the route needs "1.14 Pre-Release
            // 1.json" where the entry's address keeps "1.14%20Pre-Release%201.json".
            document.path = decoded(path);
            document.bytes = document_of(entry.id);
            server.body(document.path, document.bytes, "application/json");
            entry.url = server.url(path);
            // The generated bytes don't have the digest in the constant list, so a client checking
            // the download needs this one. The digest inside the path stays as it was and no
            // longer matches.
            entry.sha1 = sha1_of(document.bytes);
        }
        list_ = std::move(list);
    }

    // The list as served, pointing at this server.
    std::string list_text() const { return shared::json::write(list_); }
    void serve_list() { server_.body(std::string(kListPath), list_text(), "application/json"); }

    const shared::version::VersionManifest& list() const { return list_; }

    // The list's entry of a game version, pointing at this server.
    const shared::version::VersionInfo& entry(std::string_view id) const {
        for (const auto& entry : list_.versions) {
            if (entry.id == id) return entry;
        }
        // An unknown id throws here just as documents_.at() does in the two lookups below.
        throw std::out_of_range("no official entry " + std::string(id));
    }
    // The request path of a version's document (as the server sees it, decoded).
    const std::string& document_path(std::string_view id) const { return documents_.at(std::string(id)).path; }
    const std::string& document_bytes(std::string_view id) const { return documents_.at(std::string(id)).bytes; }

private:
    struct Document {
        std::string path;
        std::string bytes;
    };

    // A real-shaped document with the version's id.
    static std::string document_of(std::string_view id) {
        std::string text(kModernDocument);
        const std::string_view own_id = R"("id": "1.20.1")";
        // Only the first match is replaced: for "1.21" it becomes "id": "1.21". The fixture must
        // contain own_id with exactly this spacing, otherwise find() gives npos and replace()
        // throws.
        text.replace(text.find(own_id), own_id.size(), R"("id": ")" + std::string(id) + "\"");
        return text;
    }

    static std::string decoded(std::string_view path) {
        std::string out;
        for (std::size_t i = 0; i < path.size(); ++i) {
            // Both hex digits must exist: "%20" becomes character 32, a blank, while a cut-off
            // "%2" at the end is copied unchanged.
            if (path[i] == '%' && i + 2 < path.size()) {
                out += static_cast<char>(std::stoi(std::string(path.substr(i + 1, 2)), nullptr, 16));
                i += 2;
            } else {
                out += path[i];
            }
        }
        return out;
    }

    // Held by reference, so the server must outlive this object.
    TestServer& server_;
    // Filled only in the constructor, so references handed out stay valid as long as this object.
    std::map<std::string, Document> documents_;
    shared::version::VersionManifest list_;
};

}  // namespace test_support
