#pragma once

// The state of the launcher settings window and the instance settings window, and the memory
// slider's arithmetic.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace launcher::app {

struct SettingsState {
    // The instance settings window's Java path row: the chosen executable, or the "Invalid Java
    // Installation" text after a rejected choice. Read from the configuration when the window opens.
    std::optional<std::string> java_path_text;
    // The memory slider's position, 0 to 1 (set from the configuration when the window opens).
    float memory_slider = 0;
    bool settings_window_open = false;
    bool instance_settings_open = false;
};

// The memory slider covers 512 MiB to the machine's memory: the span above 512 is the machine's
// memory in whole mebibytes less 512, or 65024 when the machine does not tell (at least 1).
std::uint64_t memory_span(std::optional<std::uint64_t> total_memory_kib);

// The memory at slider position `position`: the multiple of 512 nearest to position × span + 512,
// an exact half rounding up (0 gives 512).
std::uint64_t slider_mebibytes(double position, std::uint64_t span);

// The slider's value text and the setting it stores: slider_mebibytes followed by "M".
std::string slider_setting(double position, std::uint64_t span);

// The position for a stored setting when the instance settings window opens: trailing "M"s
// removed, the rest read as an unsigned count (4096 when that fails). Not kept within 0 to 1.
double slider_position_of_setting(const std::optional<std::string>& setting, std::uint64_t span);

// The position for a text typed into the slider: read as a memory setting ("8G" counts gibibytes,
// capped at the machine's memory, 4096 when unreadable), kept within 0 to 1.
double slider_position_of_typed(std::string_view typed, std::uint64_t span, std::optional<std::uint64_t> total_memory_kib);

}  // namespace launcher::app
