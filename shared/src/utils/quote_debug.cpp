#include "utils/quote_debug.hpp"

#include <fmt/format.h>

namespace shared::utils {

std::string quote_debug(std::string_view text) {
    std::string out = "\"";
    for (const char c : text) {
        switch (c) {
            case '"': out += "\\\""; break;
            case '\\': out += "\\\\"; break;
            case '\n': out += "\\n"; break;
            case '\r': out += "\\r"; break;
            case '\t': out += "\\t"; break;
            case '\0': out += "\\0"; break;
            default:
                if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) {
                    out += fmt::format("\\u{{{:x}}}", static_cast<unsigned char>(c));
                } else {
                    out += c;
                }
        }
    }
    out += '"';
    return out;
}

namespace {

// How much of `text` an excerpt keeps: all of it, or the first kExcerptBytes bytes less a UTF-8
// sequence that would be cut.
std::size_t kept_bytes(std::string_view text) {
    if (text.size() <= kExcerptBytes) return text.size();
    std::size_t kept = kExcerptBytes;
    // Back over continuation bytes (10xxxxxx) to the start of the sequence the cut falls in, unless
    // the cut falls right after a whole sequence.
    std::size_t start = kept;
    while (start > 0 && start > kept - 4 && (static_cast<unsigned char>(text[start]) & 0xC0) == 0x80) --start;
    if (start < kept) kept = start;
    return kept;
}

std::string cut_mark(std::size_t size) { return fmt::format("... [cut, {} bytes]", size); }

}  // namespace

std::string excerpt(std::string_view text) {
    const std::size_t kept = kept_bytes(text);
    if (kept == text.size()) return std::string(text);
    return std::string(text.substr(0, kept)) + cut_mark(text.size());
}

std::string quote_excerpt(std::string_view text) {
    const std::size_t kept = kept_bytes(text);
    if (kept == text.size()) return quote_debug(text);
    return quote_debug(text.substr(0, kept)) + cut_mark(text.size());
}

}  // namespace shared::utils
