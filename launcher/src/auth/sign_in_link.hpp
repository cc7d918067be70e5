#pragma once

#include <string_view>

namespace launcher::auth {

// Asks the system to open a sign-in link in the browser. Only http and https links are opened (a
// service's reply must not make the launcher open a file or start a program). Not being able to
// open it is no failure: the window shows the link too.
void open_sign_in_link(std::string_view url);

}  // namespace launcher::auth
