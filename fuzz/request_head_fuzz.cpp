// Feeds arbitrary bytes to the loopback listener's request-head reader, at once and in pieces of
// every size: it must never crash, and a request it reads one way it reads the same the other way.
// (Whether a broken head is refused at once or only waits for more may differ: the parser looks at
// a line ending when it sees the bytes around it together.)
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string_view>
#include <variant>

#include "auth/elyby/request_head.hpp"

using launcher::auth::elyby::ParsedRequest;
using launcher::auth::elyby::RedirectRequest;
using launcher::auth::elyby::RequestHeadReader;

namespace {

const RedirectRequest* request_of(const std::optional<ParsedRequest>& parsed) {
    return parsed ? std::get_if<RedirectRequest>(&*parsed) : nullptr;
}

bool same(const std::optional<ParsedRequest>& a, const std::optional<ParsedRequest>& b) {
    const RedirectRequest* first = request_of(a);
    const RedirectRequest* second = request_of(b);
    if (first == nullptr || second == nullptr) return first == second;
    return first->method == second->method && first->target == second->target;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    // The first byte sets the size of the pieces the rest arrives in, as a socket might hand it over.
    const std::size_t piece = data[0] % 64 + 1;
    const std::string_view input(reinterpret_cast<const char*>(data + 1), size - 1);

    RequestHeadReader whole;
    const std::optional<ParsedRequest> at_once = whole.take(input);

    RequestHeadReader reader;
    std::optional<ParsedRequest> in_pieces;
    for (std::size_t at = 0; at < input.size() && !in_pieces; at += piece) in_pieces = reader.take(input.substr(at, piece));
    if (!same(at_once, in_pieces)) std::abort();
    return 0;
}
