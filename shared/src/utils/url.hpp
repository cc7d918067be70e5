#pragma once

#include <filesystem>
#include <string>
#include <string_view>

namespace shared::utils {

// The URL of a file below `base_url`: the base without its trailing slashes, one "/", and the
// relative path with every backslash turned into "/". Nothing is percent-encoded and nothing is
// removed from the start of the path; bytes that are not UTF-8 become U+FFFD.
std::string url_from_rel_path(const std::filesystem::path& rel_path, std::string_view base_url);

}  // namespace shared::utils
