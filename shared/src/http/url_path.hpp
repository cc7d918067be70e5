#pragma once

#include <string>
#include <string_view>

#include "error/result.hpp"

namespace shared::http {

// The path of an absolute URL, without its query and fragment and still percent-encoded
// ("/a/b%20c.tar.gz"); a URL that cannot be parsed fails.
Result<std::string> url_path(std::string_view url);

}  // namespace shared::http
