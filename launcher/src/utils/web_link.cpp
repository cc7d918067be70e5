/*
 * Passes a link to the system's opener only after its scheme has been checked; anything else
 * returns false without reaching the opener.
 */
#include "utils/web_link.hpp"

#include <strings.h>

#include "platform/platform.hpp"

namespace launcher::utils {

namespace {

bool starts_with_ignoring_case(std::string_view text, std::string_view prefix) {
    // The size check comes first, so the comparison stays within the view.
    return text.size() >= prefix.size() && ::strncasecmp(text.data(), prefix.data(), prefix.size()) == 0;
}

}  // namespace

bool is_web_link(std::string_view url) { return starts_with_ignoring_case(url, "http://") || starts_with_ignoring_case(url, "https://"); }

bool open_web_link(std::string_view url) { return is_web_link(url) && shared::platform::open_url(url).ok(); }

}  // namespace launcher::utils
