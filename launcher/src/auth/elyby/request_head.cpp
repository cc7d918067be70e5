/*
 * Collects the bytes of a request until Boost.Beast's parser accepts the head, then hands out its
 * method and target. Bytes the parser has not consumed stay in received_ and are offered again,
 * joined with the next ones.
 */
#include "auth/elyby/request_head.hpp"

#include <boost/asio/buffer.hpp>
#include <boost/beast/http/empty_body.hpp>
#include <boost/beast/http/error.hpp>
#include <boost/beast/http/parser.hpp>

namespace launcher::auth::elyby {

namespace http = boost::beast::http;

// Defined here so that the header needs no Beast include; the destructor and moves therefore have
// to be defined below it, where the type is complete.
struct RequestHeadReader::Parser {
    http::request_parser<http::empty_body> parser;
};

RequestHeadReader::RequestHeadReader() : parser_(std::make_unique<Parser>()) { parser_->parser.header_limit(kMaxHeadSize); }
RequestHeadReader::~RequestHeadReader() = default;
RequestHeadReader::RequestHeadReader(RequestHeadReader&&) noexcept = default;
RequestHeadReader& RequestHeadReader::operator=(RequestHeadReader&&) noexcept = default;

std::optional<ParsedRequest> RequestHeadReader::take(std::string_view bytes) {
    auto& parser = parser_->parser;
    received_.append(bytes);
    // The parser takes the head only once it is complete; until then it asks for more.
    boost::system::error_code error;
    received_.erase(0, parser.put(boost::asio::buffer(received_), error));
    if (parser.is_header_done()) {
        // The strings are copied because Beast's views point into the parser's storage.
        const auto& head = parser.get();
        return ParsedRequest(RedirectRequest{.method = std::string(head.method_string()), .target = std::string(head.target())});
    }
    if (!error || error == http::error::need_more) return std::nullopt;
    return ParsedRequest(MalformedRequest{});
}

}  // namespace launcher::auth::elyby
