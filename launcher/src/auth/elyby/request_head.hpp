#pragma once

// The head of one HTTP/1 request as its bytes arrive, read by Boost.Beast's parser; all the
// loopback listener needs of a browser's request is its request line.

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

namespace launcher::auth::elyby {

// The request line of a redirect.
struct RedirectRequest {
    std::string method;
    std::string target;  // path and query, as sent
};

// A request that is not HTTP/1 (or whose head is too large).
struct MalformedRequest {};

using ParsedRequest = std::variant<RedirectRequest, MalformedRequest>;

class RequestHeadReader {
public:
    // A redirect's head is small; anything larger is no redirect.
    static constexpr std::size_t kMaxHeadSize = 16 * 1024;

    RequestHeadReader();
    ~RequestHeadReader();
    RequestHeadReader(RequestHeadReader&&) noexcept;
    RequestHeadReader& operator=(RequestHeadReader&&) noexcept;

    // Takes the next bytes received: the request once its head is whole, MalformedRequest once the
    // bytes cannot begin one, nothing while more is needed. Bytes after the head are not read.
    std::optional<ParsedRequest> take(std::string_view bytes);

private:
    struct Parser;
    std::unique_ptr<Parser> parser_;
    std::string received_;  // what the parser has not taken yet: an unfinished head
};

}  // namespace launcher::auth::elyby
