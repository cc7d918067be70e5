/*
 * Joins path and base as plain text: "base//" and "a\b" give "base/a/b", and an empty base gives a
 * result starting with "/".
 */
#include "utils/url.hpp"

#include <algorithm>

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

}  // namespace shared::utils
