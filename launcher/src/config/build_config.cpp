/*
 * Derives a lower-case name without blanks from a display name, one code point at a time.
 * data_launcher_name_of checks the whole text for valid UTF-8 first, because decode does no bounds
 * checks of its own; each code point then goes through to_lower and back to bytes in encode. Text
 * that fails the check takes a byte-by-byte path instead.
 */
#include "config/build_config.hpp"

#include <locale.h>
#include <wctype.h>

#include "utils/utf8.hpp"

namespace launcher::config {

namespace {

// Decodes the UTF-8 sequence at `text[i]` (the text is known to be valid) and moves past it.
char32_t decode(std::string_view text, std::size_t& i) {
    const auto c = static_cast<unsigned char>(text[i]);
    // The lead byte tells how many continuation bytes follow, and the mask strips its length bits.
    // For 0xD0 0x9F: extra is 1, 0xD0 & 0x1F is 0x10, and (0x10 << 6) | 0x1F gives 0x41F.
    const std::size_t extra = c >= 0xF0 ? 3 : c >= 0xE0 ? 2 : c >= 0xC0 ? 1 : 0;
    char32_t code = extra == 0 ? c : c & (0x3F >> extra);
    for (std::size_t k = 1; k <= extra; ++k) code = (code << 6) | (static_cast<unsigned char>(text[i + k]) & 0x3F);
    i += extra + 1;
    return code;
}

void encode(std::string& out, char32_t code) {
    if (code < 0x80) {
        out += static_cast<char>(code);
    } else if (code < 0x800) {
        out += static_cast<char>(0xC0 | (code >> 6));
        out += static_cast<char>(0x80 | (code & 0x3F));
    } else if (code < 0x10000) {
        out += static_cast<char>(0xE0 | (code >> 12));
        out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (code & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (code >> 18));
        out += static_cast<char>(0x80 | ((code >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (code & 0x3F));
    }
}

// Unicode lower-case mapping through the C library's UTF-8 locale, independent of the process locale.
char32_t to_lower(char32_t code) {
    // Created on the first call and kept for the whole run. It is null if the system lacks this
    // locale; letters outside ASCII then stay as they are, while ASCII is mapped without it.
    static const locale_t utf8 = newlocale(LC_CTYPE_MASK, "C.UTF-8", nullptr);
    if (code < 0x80) return (code >= 'A' && code <= 'Z') ? code + ('a' - 'A') : code;
    if (utf8 == nullptr) return code;
    return static_cast<char32_t>(towlower_l(static_cast<wint_t>(code), utf8));
}

}  // namespace

std::string data_launcher_name_of(std::string_view display_name) {
    std::string out;
    // Only a starting size: a lower-case letter may take a different number of bytes than its
    // capital.
    out.reserve(display_name.size());
    if (!shared::utils::is_valid_utf8(display_name)) {
        for (const char c : display_name) {  // not UTF-8: lower the ASCII letters only
            const auto byte = static_cast<unsigned char>(c);
            out += c == ' ' ? '_' : byte < 0x80 ? static_cast<char>(to_lower(byte)) : c;
        }
        return out;
    }
    for (std::size_t i = 0; i < display_name.size();) {
        const char32_t code = decode(display_name, i);
        encode(out, code == U' ' ? U'_' : to_lower(code));
    }
    return out;
}

std::string get_data_launcher_name() { return data_launcher_name_of(kDisplayName); }

}  // namespace launcher::config
