#pragma once

#include <filesystem>
#include <string>
#include <string_view>

namespace shared::utils {

// The URL of a file below `base_url`: the base without its trailing slashes, one "/", and the
// relative path with every backslash turned into "/". Nothing is percent-encoded and nothing is
// removed from the start of the path; bytes that are not UTF-8 become U+FFFD.
std::string url_from_rel_path(const std::filesystem::path& rel_path, std::string_view base_url);

// `text` as one segment of a URL path: every byte a segment may not hold as it is (blanks, "/",
// "?", "#", "%", non-ASCII, ...) is percent-encoded; letters, digits, "-._~", "!$&'()*+,;=", ":"
// and "@" stay, so the usual version texts pass unchanged.
std::string encode_path_segment(std::string_view text);

}  // namespace shared::utils
