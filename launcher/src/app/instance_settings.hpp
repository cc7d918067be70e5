#pragma once

// What the instance settings window does: the Java executable chosen for the selected instance
// and its memory setting, both saved at once.

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "app/launcher_app.hpp"
#include "version/complete_version_metadata.hpp"

namespace launcher::app {

// "Select Java path", once the file dialog has closed: nothing chosen changes nothing. A chosen
// file is run with "-version" while the window waits and must report the major version the
// instance needs; it then becomes the instance's Java path (saved). Otherwise the row shows
// "Invalid Java Installation" and the configuration is left as it was.
void choose_java_path(LauncherApp& app, const version::CompleteVersionMetadata& metadata,
                      const std::optional<std::filesystem::path>& chosen);

// The memory slider's span for this machine, and its value text ("4096M").
std::uint64_t memory_slider_span(const LauncherApp& app);
std::string memory_slider_text(const LauncherApp& app);

// A text typed into the slider moves it to the position the text reads as ("8G" is 8192M).
void type_memory(LauncherApp& app, std::string_view typed);

// After the slider: when its position differs from `before`, its memory becomes the instance's
// setting and is saved (every frame of a drag that moves it).
void apply_memory_slider(LauncherApp& app, const version::CompleteVersionMetadata& metadata, float before);

}  // namespace launcher::app
