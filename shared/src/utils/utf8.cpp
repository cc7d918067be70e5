/*
 * Checks, repairs and trims UTF-8 by walking a byte string one sequence at a time. Validation and
 * trimming share one strict test for a whole sequence, while the lossy conversion does its own
 * scan because it must also know how far a broken sequence reaches. Trimming decodes only
 * sequences that passed the test and returns a view into the caller's text, so that text must
 * outlive the result.
 */
#include "utils/utf8.hpp"

namespace shared::utils {

namespace {

constexpr std::string_view kReplacement = "\xEF\xBF\xBD";

struct LeadByte {
    std::size_t length;     // 0: never starts a sequence
    unsigned char low;      // allowed range of the second byte
    unsigned char high;
};

// The well-formed UTF-8 sequences by their first byte (Unicode, table 3-7).
LeadByte classify(unsigned char b) {
    if (b >= 0xC2 && b <= 0xDF) return {2, 0x80, 0xBF};
    // The narrowed second-byte ranges here and below shut out overlong forms (E0, F0), surrogates
    // (ED) and values above U+10FFFF (F4).
    if (b == 0xE0) return {3, 0xA0, 0xBF};
    if ((b >= 0xE1 && b <= 0xEC) || b == 0xEE || b == 0xEF) return {3, 0x80, 0xBF};
    if (b == 0xED) return {3, 0x80, 0x9F};
    if (b == 0xF0) return {4, 0x90, 0xBF};
    if (b >= 0xF1 && b <= 0xF3) return {4, 0x80, 0xBF};
    if (b == 0xF4) return {4, 0x80, 0x8F};
    return {0, 0, 0};
}

// The length of the well-formed sequence at `bytes[i]`, or 0 when none starts there.
std::size_t sequence_length(std::string_view bytes, std::size_t i) {
    const auto b = static_cast<unsigned char>(bytes[i]);
    if (b < 0x80) return 1;
    const LeadByte lead = classify(b);
    // Must come before the reads below: it keeps a sequence cut off by the end of the text from
    // being read past its end.
    if (lead.length == 0 || i + lead.length > bytes.size()) return 0;
    const auto second = static_cast<unsigned char>(bytes[i + 1]);
    if (second < lead.low || second > lead.high) return 0;
    for (std::size_t k = 2; k < lead.length; ++k) {
        if ((static_cast<unsigned char>(bytes[i + k]) & 0xC0) != 0x80) return 0;
    }
    return lead.length;
}

bool is_white_space(char32_t c) {
    return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 || (c >= 0x2000 && c <= 0x200A) ||
           c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F || c == 0x3000;
}

// The code point of the well-formed sequence of `length` bytes at the start of `bytes`.
char32_t decode(std::string_view bytes, std::size_t length) {
    const auto lead = static_cast<unsigned char>(bytes[0]);
    // The shift leaves the payload bits of the lead byte: for length 3 the mask is 0x0F. E2 80 A8
    // gives 0x2, then 0x80, then 0x2028.
    char32_t c = length == 1 ? lead : lead & (0x7F >> length);
    for (std::size_t k = 1; k < length; ++k) c = (c << 6) | (static_cast<unsigned char>(bytes[k]) & 0x3F);
    return c;
}

}  // namespace

std::string_view trim_white_space(std::string_view text) {
    while (!text.empty()) {
        const std::size_t length = sequence_length(text, 0);
        if (length == 0 || !is_white_space(decode(text, length))) break;
        text.remove_prefix(length);
    }
    while (!text.empty()) {
        // The last sequence is found by stepping back over continuation bytes to its possible lead
        // byte.
        std::size_t start = text.size() - 1;
        while (start > 0 && (static_cast<unsigned char>(text[start]) & 0xC0) == 0x80) --start;
        const std::size_t length = sequence_length(text, start);
        // The sequence must reach exactly to the end. "A" followed by a stray 0x80 has length 1
        // but 2 bytes remain, so trimming stops there. Malformed bytes give length 0, which never
        // matches, so they are kept and not decoded.
        if (length != text.size() - start || !is_white_space(decode(text.substr(start), length))) break;
        text.remove_suffix(length);
    }
    return text;
}

bool is_valid_utf8(std::string_view text) {
    for (std::size_t i = 0; i < text.size();) {
        const std::size_t length = sequence_length(text, i);
        if (length == 0) return false;
        i += length;
    }
    return true;
}

std::string utf8_lossy(std::string_view bytes) {
    std::string out;
    out.reserve(bytes.size());
    std::size_t i = 0;
    while (i < bytes.size()) {
        const auto b = static_cast<unsigned char>(bytes[i]);
        if (b < 0x80) {
            out += static_cast<char>(b);
            ++i;
            continue;
        }
        const LeadByte lead = classify(b);
        // Consume the longest prefix that could still start a well-formed sequence.
        std::size_t end = i + 1;
        // E2 82 41 consumes two bytes, yielding one replacement, and 41 is then read as "A". E0 80
        // fails the second-byte range, so each of its bytes gets its own replacement.
        if (lead.length != 0 && end < bytes.size()) {
            const auto second = static_cast<unsigned char>(bytes[end]);
            if (second >= lead.low && second <= lead.high) {
                ++end;
                while (end < i + lead.length && end < bytes.size() &&
                       (static_cast<unsigned char>(bytes[end]) & 0xC0) == 0x80) {
                    ++end;
                }
            }
        }
        if (lead.length != 0 && end == i + lead.length) {
            out.append(bytes.substr(i, lead.length));
        } else {
            out += kReplacement;
        }
        // end is at least i + 1, so the loop advances even on a byte that can start nothing.
        i = end;
    }
    return out;
}

}  // namespace shared::utils
