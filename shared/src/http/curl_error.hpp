#pragma once

// Internal to the HTTP client: how a failed libcurl transfer becomes the general error value.

#include <curl/curl.h>

#include <string>
#include <string_view>

#include "error/error.hpp"

namespace shared::http::detail {

// Where the transfer had got to when it failed.
struct TransferStage {
    bool head_received = false;  // the final response's head had arrived
    long redirects = 0;          // redirects followed so far
};

// `detail` is libcurl's own description of the failure (its error buffer), if any. A time-out is
// libcurl's connect limit (see transfer_clock.hpp).
Error transfer_error(CURLcode code, std::string_view detail, const std::string& url, TransferStage stage);

// The client could not be set up or the request not built.
Error builder_error(const std::string& url, std::string_view detail);

// libcurl could not drive the transfers of a multi handle; `call` names the failing function.
Error multi_error(std::string_view call, CURLMcode code);

}  // namespace shared::http::detail
