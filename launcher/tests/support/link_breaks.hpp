#pragma once

// The rule that a link's lines keep (gui::for_each_link_line), checked on lines as they were made
// or as a frame drew them.

#include <algorithm>
#include <cfloat>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>
#include <imgui.h>

namespace test_support {

// Whether `lines`, in the current font within `width` points, break a link as the window does.
// Each line but the last either ends after "/", "?", "&" or "=" with no later separator that would
// have fitted (the next line's text up to its first separator, all of it without one, would not),
// or holds no separator at all and is full (its next character would not have fitted). No line is
// empty or begins inside a character.
inline ::testing::AssertionResult breaks_like_a_link(const std::vector<std::string>& lines, float width) {
    const auto is_separator = [](char c) { return std::string_view("/?&=").find(c) != std::string_view::npos; };
    const auto is_continuation = [](char c) { return (static_cast<unsigned char>(c) & 0xC0) == 0x80; };
    const auto fits = [&](const std::string& text) {
        return ImGui::GetFont()->CalcTextSizeA(ImGui::GetFontSize(), FLT_MAX, 0.0F, text.data(), text.data() + text.size()).x <= width;
    };
    for (std::size_t i = 0; i < lines.size(); ++i) {
        const std::string& line = lines[i];
        if (line.empty() || is_continuation(line.front())) return ::testing::AssertionFailure() << "line " << i << " \"" << line << "\"";
        if (i + 1 == lines.size()) break;
        const std::string& next = lines[i + 1];
        if (is_separator(line.back())) {
            const auto separator = std::find_if(next.begin(), next.end(), is_separator);
            const std::string longer = line + std::string(next.begin(), separator == next.end() ? separator : separator + 1);
            if (fits(longer)) return ::testing::AssertionFailure() << "line " << i << " \"" << line << "\" ends before a separator that fits";
        } else {
            if (std::any_of(line.begin(), line.end(), is_separator)) {
                return ::testing::AssertionFailure() << "line " << i << " \"" << line << "\" splits a run after its separator";
            }
            std::size_t character = 1;
            while (character < next.size() && is_continuation(next[character])) ++character;
            if (fits(line + next.substr(0, character))) return ::testing::AssertionFailure() << "line " << i << " \"" << line << "\" is not full";
        }
    }
    return ::testing::AssertionSuccess();
}

}  // namespace test_support
