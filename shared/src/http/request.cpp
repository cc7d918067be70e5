#include "http/request.hpp"

#include <fmt/format.h>

namespace shared::http {

std::string percent_encode(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        if ((byte >= 'A' && byte <= 'Z') || (byte >= 'a' && byte <= 'z') || (byte >= '0' && byte <= '9') ||
            c == '-' || c == '.' || c == '_' || c == '~') {
            out += c;
        } else {
            out += fmt::format("%{:02X}", byte);
        }
    }
    return out;
}

Request&& Request::form(const std::vector<std::pair<std::string, std::string>>& pairs) && {
    std::string encoded;
    for (const auto& [name, value] : pairs) {
        if (!encoded.empty()) encoded += '&';
        encoded += percent_encode(name);
        encoded += '=';
        encoded += percent_encode(value);
    }
    return std::move(*this).bytes(std::move(encoded), "application/x-www-form-urlencoded");
}

}  // namespace shared::http
