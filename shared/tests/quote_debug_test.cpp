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

}  // namespace
