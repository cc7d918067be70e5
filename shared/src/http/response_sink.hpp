#pragma once

#include <algorithm>
#include <cstdint>
#include <optional>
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

// Collects the body of a response whose status passes the check: a status from 400 to 599
// (other than `except_status`) fails the transfer as soon as the head arrives.
class CheckedBufferSink final : public ResponseSink {
public:
    explicit CheckedBufferSink(std::string& body, std::optional<long> except_status = std::nullopt)
        : buffer_(body), except_status_(except_status) {}
    Status on_head(const ResponseHead& head) override {
        if (head.status != except_status_) TRY(check_status(head));
        return buffer_.on_head(head);
    }
    Status on_chunk(std::string_view chunk) override { return buffer_.on_chunk(chunk); }

private:
    BufferSink buffer_;
    std::optional<long> except_status_;
};

}  // namespace shared::http
