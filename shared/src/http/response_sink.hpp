#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "error/result.hpp"
#include "http/body_limit.hpp"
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

// Collects the body in memory, never more than `limit`: a body that announces more fails at the
// head, one that brings more fails at the chunk that would pass it. Room grows with the bytes that
// have arrived (never with the announced length) and never past the limit.
class BufferSink final : public ResponseSink {
public:
    BufferSink(std::string& body, BodyLimit limit) : body_(body), limit_(limit) {}
    Status on_head(const ResponseHead& head) override;
    Status on_chunk(std::string_view chunk) override;

private:
    std::string& body_;
    BodyLimit limit_;
    std::string url_;
};

// Collects the body of a response whose status passes the check: a status from 400 to 599
// (other than `except_status`) fails the transfer as soon as the head arrives.
class CheckedBufferSink final : public ResponseSink {
public:
    CheckedBufferSink(std::string& body, BodyLimit limit, std::optional<long> except_status = std::nullopt)
        : buffer_(body, limit), except_status_(except_status) {}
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
