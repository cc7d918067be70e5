#pragma once

#include <string>
#include <string_view>

#include "build_settings.hpp"

namespace launcher::config {

// The display name of this build ("Sorvel Launcher").
inline constexpr std::string_view kDisplayName = build_settings::display_name;

// The display name in lower case with every blank (U+0020) turned into "_"; other white space stays.
std::string data_launcher_name_of(std::string_view display_name);

// The data launcher name of this build ("sorvel_launcher"): it names the data and temporary
// directories and the update archive.
std::string get_data_launcher_name();

}  // namespace launcher::config
