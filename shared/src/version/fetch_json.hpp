#pragma once

#include <stop_token>
#include <string>

#include "error/result.hpp"
#include "http/client.hpp"
#include "json/codec.hpp"

namespace shared::version {

// One GET through a new client with default settings (redirects followed), within the limits of
// its kind of document; a status from 400 to 599 fails, and a body that does not read as T is the
// client's decoding error.
template <json::Codable T>
Result<T> fetch_json(std::string url, http::BodyLimit limit, const std::stop_token& token) {
    const http::Client client = TRY(http::Client::create());
    const http::Response response = TRY(client.get(std::move(url), limit, token));
    TRY(response.check_status());
    return response.json<T>();
}

}  // namespace shared::version
