#pragma once

#include <cstddef>
#include <filesystem>
#include <string>
#include <string_view>

#include <fmt/format.h>

namespace shared::utils {

// A text in double quotes for diagnostic messages: quotes, backslashes and control characters
// escaped ("\n", "\0", "\u{1b}"), every other byte unchanged, so the text reads as one line.
std::string quote_debug(std::string_view text);

// At most this many bytes of a text from outside (a document's value, a URL it names, a server's
// message) go into a log line or an error's message: a service must not be able to flood the log.
inline constexpr std::size_t kExcerptBytes = 256;

// A text from outside for a message: the text itself when it is short, else its first
// kExcerptBytes bytes (never ending inside a UTF-8 sequence) marked as cut: "abc... [cut, N bytes]".
std::string excerpt(std::string_view text);

// The excerpt quoted as quote_debug quotes a text, the mark after the closing quote.
std::string quote_excerpt(std::string_view text);

// A path, quoted as quote_debug quotes its text.
inline std::string quote_path(const std::filesystem::path& path) { return quote_debug(path.native()); }

// A list for diagnostic messages, ["a", "b"]: the text `text_of` gives for each element, through
// `quote_debug`. Formatted by fmt when a message is written, so a filtered-out message costs
// nothing.
template <typename Range, typename TextOf>
struct QuotedList {
    const Range& items;
    TextOf text_of;
};

template <typename Range, typename TextOf>
QuotedList<Range, TextOf> quoted_list(const Range& items, TextOf text_of) {
    return {items, std::move(text_of)};
}

}  // namespace shared::utils

template <typename Range, typename TextOf>
struct fmt::formatter<shared::utils::QuotedList<Range, TextOf>> : fmt::formatter<std::string_view> {
    template <typename Context>
    auto format(const shared::utils::QuotedList<Range, TextOf>& list, Context& context) const {
        auto out = context.out();
        *out++ = '[';
        bool first = true;
        for (const auto& item : list.items) {
            if (!first) out = fmt::format_to(out, ", ");
            first = false;
            out = fmt::format_to(out, "{}", shared::utils::quote_debug(list.text_of(item)));
        }
        *out++ = ']';
        return out;
    }
};
