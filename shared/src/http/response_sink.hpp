#pragma once

#include <string_view>

#include "error/result.hpp"
#include "http/response.hpp"

namespace shared::http {

// Receives a response while it arrives: the head of the final response once, then the body in
// chunks. An error from either call aborts the transfer, which then fails with that error.
class ResponseSink {
public:
    virtual ~ResponseSink() = default;
    virtual Status on_head(const ResponseHead& head) = 0;
    virtual Status on_chunk(std::string_view chunk) = 0;
};

}  // namespace shared::http
