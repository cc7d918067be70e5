/*
 * Checks how a display name becomes the name used for data: letters are lowered, outside ASCII
 * too, and each blank gives its own underscore, so two blanks give two, while a tab stays.
 */
#include <gtest/gtest.h>

#include "config/build_config.hpp"

namespace launcher::config {
namespace {

TEST(DataLauncherName, LowerCaseWithBlanksAsUnderscores) {
    const std::pair<std::string_view, std::string_view> cases[] = {
        {"Sorvel Launcher", "sorvel_launcher"},
        {"Two  Blanks", "two__blanks"},
        {"Tab\tKept", "tab\tkept"},
        {"Лаунчер Сорвел", "лаунчер_сорвел"},
        {"ÄÖÜ Éé", "äöü_éé"},
        {"", ""},
    };
    for (const auto& [display, expected] : cases) EXPECT_EQ(data_launcher_name_of(display), expected) << display;
    EXPECT_EQ(get_data_launcher_name(), "sorvel_launcher");
}

}  // namespace
}  // namespace launcher::config
