#include "utils/url.hpp"

#include <algorithm>

#include <fmt/format.h>

#include "utils/utf8.hpp"

namespace shared::utils {

std::string url_from_rel_path(const std::filesystem::path& rel_path, std::string_view base_url) {
    std::string path = utf8_lossy(rel_path.native());
    std::replace(path.begin(), path.end(), '\\', '/');
    while (base_url.ends_with('/')) base_url.remove_suffix(1);
    std::string url(base_url);
    url += '/';
    url += path;
    return url;
}

std::string encode_path_segment(std::string_view text) {
    constexpr std::string_view kKept = "-._~!$&'()*+,;=:@";
    std::string out;
    out.reserve(text.size());
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        const bool alphanumeric = (byte >= 'A' && byte <= 'Z') || (byte >= 'a' && byte <= 'z') || (byte >= '0' && byte <= '9');
        if (alphanumeric || kKept.find(c) != std::string_view::npos) {
            out += c;
        } else {
            out += fmt::format("%{:02X}", byte);
        }
    }
    return out;
}

}  // namespace shared::utils
