#include "utils/web_link.hpp"

#include <strings.h>

#include "platform/platform.hpp"

namespace launcher::utils {

namespace {

bool starts_with_ignoring_case(std::string_view text, std::string_view prefix) {
    return text.size() >= prefix.size() && ::strncasecmp(text.data(), prefix.data(), prefix.size()) == 0;
}

}  // namespace

bool is_web_link(std::string_view url) { return starts_with_ignoring_case(url, "http://") || starts_with_ignoring_case(url, "https://"); }

bool open_web_link(std::string_view url) { return is_web_link(url) && shared::platform::open_url(url).ok(); }

void open_folder(const std::filesystem::path& folder) {
    // Absolute, so the opener never takes the path for one of its options.
    std::error_code ignored;
    const std::filesystem::path absolute = std::filesystem::absolute(folder, ignored);
    if (!absolute.empty()) (void)shared::platform::open_url(absolute.native());
}

}  // namespace launcher::utils
