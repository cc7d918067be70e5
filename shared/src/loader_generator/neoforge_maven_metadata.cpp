/*
 * Fetches NeoForge's version list and picks from it the versions that fit a game version. A fetch
 * passes the status check first, then the text decoding, then the XML reading. The lookups work on
 * the list in memory and touch no network.
 */
#include "loader_generator/neoforge_maven_metadata.hpp"

#include <algorithm>

#include <fmt/format.h>

#include "http/client.hpp"

namespace shared::loader_generator {

namespace {

// Empty parts are kept: "1." gives "1" and "", and a text without a dot gives itself as the one
// part.
std::vector<std::string_view> split_at_dots(std::string_view text) {
    std::vector<std::string_view> parts;
    for (;;) {
        const auto dot = text.find('.');
        parts.push_back(text.substr(0, dot));
        if (dot == std::string_view::npos) return parts;
        text.remove_prefix(dot + 1);
    }
}

}  // namespace

std::string NeoforgeMavenMetadata::url(std::string_view neoforge_maven) {
    return std::string(neoforge_maven) + "/releases/net/neoforged/neoforge/maven-metadata.xml";
}

Result<NeoforgeMavenMetadata> NeoforgeMavenMetadata::from_response(const http::Response& response) {
    const std::string text = TRY(response.text());
    auto metadata = from_text(text);
    if (!metadata.ok()) return http::decode_error(response.head.url, std::move(metadata).error());
    return std::move(metadata).value();
}

Result<NeoforgeMavenMetadata> NeoforgeMavenMetadata::fetch(std::string_view neoforge_maven, const runtime::TaskContext& context) {
    const http::Client client = TRY(http::Client::create());
    const http::Response response = TRY(client.get(url(neoforge_maven), http::kLoaderCatalogueLimit, context.stop_token()));
    // Checked before the body is read, so that an error page is reported by its status and not as
    // broken XML.
    TRY(response.check_status());
    return from_response(response);
}

bool NeoforgeMavenMetadata::has_version(std::string_view version) const {
    return std::find(list().begin(), list().end(), version) != list().end();
}

std::vector<std::string> NeoforgeMavenMetadata::get_matching_versions(std::string_view game_version) const {
    const std::vector<std::string_view> parts = split_at_dots(game_version);
    if (parts.size() < 2) return {};
    // 1.21.4 gives "21.4" and 1.21 gives "21.0"; the first part is dropped unchecked and parts
    // after the third are ignored.
    const std::string prefix = fmt::format("{}.{}", parts[1], parts.size() > 2 ? parts[2] : "0");

    std::vector<std::string> matching;
    for (auto it = list().rbegin(); it != list().rend(); ++it) {
        const std::string_view version = *it;
        if (!version.starts_with(prefix)) continue;
        const std::string_view rest = version.substr(prefix.size());
        // The prefix must end where a component ends: with "20.4", 20.4.80-beta leaves ".80-beta"
        // and matches, while 20.40.1 leaves "0.1" and does not.
        if (rest.empty() || rest.front() == '.' || rest.front() == '-') matching.push_back(*it);
    }
    return matching;
}

}  // namespace shared::loader_generator
