#include "http/response_sink.hpp"

#include <algorithm>

namespace shared::http {

namespace {

// Gives `body` room for `capacity` bytes. Through a fresh string: reserving in place may take up
// to twice the room asked for, past the limit.
void make_room(std::string& body, std::uint64_t capacity) {
    std::string grown;
    grown.reserve(static_cast<std::size_t>(capacity));
    grown.append(body);
    body.swap(grown);
}

}  // namespace

Status BufferSink::on_head(const ResponseHead& head) {
    url_ = head.url;
    TRY(check_declared_size(url_, limit_));
    // The announced length is only checked: room is taken as the body arrives, never on a promise.
    if (head.content_length && *head.content_length > limit_.bytes) return body_limit_error(url_, limit_);
    return {};
}

Status BufferSink::on_chunk(std::string_view chunk) {
    const std::uint64_t room = limit_.bytes - std::min<std::uint64_t>(body_.size(), limit_.bytes);
    if (chunk.size() > room) return body_limit_error(url_, limit_);
    const std::uint64_t needed = body_.size() + chunk.size();
    if (needed > body_.capacity()) {
        // Doubling, as the string would, but never past the limit.
        const std::uint64_t doubled = std::max<std::uint64_t>(needed, std::uint64_t{body_.capacity()} * 2);
        make_room(body_, std::min(doubled, limit_.bytes));
    }
    body_.append(chunk);
    return {};
}

}  // namespace shared::http
