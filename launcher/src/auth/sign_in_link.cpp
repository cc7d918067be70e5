/*
 * Passes a sign-in link to the system's browser opener after checking its scheme.
 */
#include "auth/sign_in_link.hpp"

#include <strings.h>

#include "platform/platform.hpp"

namespace launcher::auth {

namespace {

bool starts_with_ignoring_case(std::string_view text, std::string_view prefix) {
    // The length is compared first, so strncasecmp never reads past the end of a shorter view.
    return text.size() >= prefix.size() && ::strncasecmp(text.data(), prefix.data(), prefix.size()) == 0;
}

}  // namespace

void open_sign_in_link(std::string_view url) {
    if (!starts_with_ignoring_case(url, "http://") && !starts_with_ignoring_case(url, "https://")) return;
    (void)shared::platform::open_url(url);
}

}  // namespace launcher::auth
