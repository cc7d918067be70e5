#pragma once

#include <string_view>

namespace launcher::utils {

// Whether `url` is an http or https link (the scheme in any case).
bool is_web_link(std::string_view url);

// Asks the system to open a web link in the browser. Only http and https links are opened (a
// service's reply or a document must not make the launcher open a file or start a program).
// Returns whether the opener was started; the window shows such links as text too, so a caller
// may ignore a failure.
bool open_web_link(std::string_view url);

}  // namespace launcher::utils
