/*
 * Splits a form-encoded query into pairs first and decodes each name and value afterwards, so an
 * encoded "%26" or "%3D" ends up as text and never acts as a separator.
 */
#include "auth/form_query.hpp"

#include "utils/utf8.hpp"

namespace launcher::auth {

namespace {

// The digit's value from 0 to 15, or -1 for any other character.
int hex_value(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// A "%" not followed by two hexadecimal digits stays as it is.
std::string decode(std::string_view text) {
    std::string bytes;
    bytes.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '+') {
            bytes += ' ';
        } else if (text[i] == '%' && i + 2 < text.size() && hex_value(text[i + 1]) >= 0 && hex_value(text[i + 2]) >= 0) {
            // "%7E" gives 7 * 16 + 14 = 126, the "~". The two digits are skipped here and the loop
            // steps over the "%".
            bytes += static_cast<char>(hex_value(text[i + 1]) * 16 + hex_value(text[i + 2]));
            i += 2;
        } else {
            bytes += text[i];
        }
    }
    // Converted only once all bytes are there, since one character may span several escapes:
    // "%C3%A9" is a single "é".
    return shared::utils::utf8_lossy(bytes);
}

}  // namespace

std::vector<std::pair<std::string, std::string>> parse_form_query(std::string_view query) {
    std::vector<std::pair<std::string, std::string>> pairs;
    while (!query.empty()) {
        const auto end = query.find('&');
        const std::string_view piece = query.substr(0, end);
        query = end == std::string_view::npos ? std::string_view() : query.substr(end + 1);
        if (piece.empty()) continue;
        const auto equals = piece.find('=');
        const std::string_view name = piece.substr(0, equals);
        // "a=b=c" gives the value "b=c".
        const std::string_view value = equals == std::string_view::npos ? std::string_view() : piece.substr(equals + 1);
        pairs.emplace_back(decode(name), decode(value));
    }
    return pairs;
}

}  // namespace launcher::auth
