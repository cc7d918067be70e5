#include "utils/quote_debug.hpp"

#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

namespace {

TEST(QuoteDebug, EscapesQuotesBackslashesAndControlCharactersOnly) {
    const std::vector<std::pair<std::string, std::string>> cases{
        {"", R"("")"},
        {"plain text", R"("plain text")"},
        {"Загрузка", R"("Загрузка")"},  // UTF-8 stays as it is
        {"say \"hi\"", R"("say \"hi\"")"},
        {"C:\\games", R"("C:\\games")"},
        {"a\nb\rc\td", R"("a\nb\rc\td")"},
        {std::string("nul\0end", 7), R"("nul\0end")"},
        {"\x1b[0m\x7f", R"("\u{1b}[0m\u{7f}")"},
    };
    for (const auto& [text, quoted] : cases) EXPECT_EQ(shared::utils::quote_debug(text), quoted);
}

// A text from outside goes into a message whole when short, else cut to its first bytes (never
// inside a UTF-8 sequence) and marked with its length.
TEST(Excerpt, CutsLongTextsAtACharacterAndMarksThem) {
    using shared::utils::kExcerptBytes;
    const std::string at_limit(kExcerptBytes, 'a');
    const std::string cyrillic = std::string(kExcerptBytes - 1, 'a') + "\u0436\u0436";  // the cut falls inside the first two-byte letter
    const std::vector<std::pair<std::string, std::string>> cases{
        {"", ""},
        {"short", "short"},
        {at_limit, at_limit},
        {at_limit + "b", at_limit + "... [cut, 257 bytes]"},
        {cyrillic, std::string(kExcerptBytes - 1, 'a') + "... [cut, 259 bytes]"},
    };
    for (const auto& [text, excerpt] : cases) EXPECT_EQ(shared::utils::excerpt(text), excerpt);
    EXPECT_EQ(shared::utils::quote_excerpt("a\"b"), R"("a\"b")");
    EXPECT_EQ(shared::utils::quote_excerpt(std::string(1000, '\n')), shared::utils::quote_debug(std::string(kExcerptBytes, '\n')) + "... [cut, 1000 bytes]");
}

}  // namespace
