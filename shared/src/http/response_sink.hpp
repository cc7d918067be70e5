#pragma once

#include <algorithm>
#include <cstdint>
#include <string>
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

// Collects the body in memory.
class BufferSink final : public ResponseSink {
public:
    explicit BufferSink(std::string& body) : body_(body) {}
    Status on_head(const ResponseHead& head) override {
        if (head.content_length) body_.reserve(static_cast<std::size_t>(std::min<std::uint64_t>(*head.content_length, 1 << 26)));
        return {};
    }
    Status on_chunk(std::string_view chunk) override {
        body_.append(chunk);
        return {};
    }

private:
    std::string& body_;
};

}  // namespace shared::http
