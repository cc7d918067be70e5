#pragma once

// The instance row's decisions and actions: the names it lists, the selector's text, and what
// its buttons, its delete-instance window and a change of selection do to the main window.

#include <optional>
#include <string>
#include <vector>

#include "app/label_colour.hpp"
#include "app/launcher_app.hpp"
#include "app/manifest_state.hpp"
#include "config/runtime_config.hpp"
#include "version/instance_storage.hpp"

namespace launcher::app {

struct InstanceNames {
    std::vector<std::string> local;          // the local instances, each once, in byte order
    std::vector<std::string> operator_only;  // the operator's instances not local, in the operator's order
    std::vector<std::string> taken;          // all of them: a new instance may not take these names
};

InstanceNames instance_names(const version::InstanceStorage& instances);

// What the new-instance window may not name a new instance: the listed names (instance_names);
// while the operator's list is first fetched, every name (the window waits); while it is unknown
// (offline, failed), also the typed name when an instance folder or extra metadata of that name is
// on disk that no local instance owns (a deleted local instance's empty extra metadata does not
// count), since it may be an operator instance's. With them, the version documents the stored and
// the operator's instances rely on, which a new instance's loader document may not replace.
TakenNames new_instance_taken_names(const LauncherApp& app);

// The instance selector's text for the selected instance and the manifest status, with its colour
// for a dark or a light theme; no colour means the theme's normal text colour. `status` follows
// `text` (the name) and is shown whole however long the name.
struct SelectorText {
    std::string text;
    std::optional<LabelColour> colour;
    std::string status;
    bool operator==(const SelectorText&) const = default;
};
SelectorText instance_selector_text(const config::Config& config, const ManifestState& manifest, bool dark_theme);

// "📂": the selected instance's folder (created when missing) with the system's handler. A failure
// is ignored.
void open_instance_folder(const LauncherApp& app);

// The instances the delete-instance window offers: the local ones, less those whose game runs or
// whose synchronisation, Java download or launch is under way, whose files that work still uses
// (deleting drops the work started for the instance, and a Java download other instances may need).
std::vector<std::string> deletable_instances(const LauncherApp& app, const InstanceNames& names);

// The delete-instance window's Delete button: enabled with an offered instance picked and the
// box ticked. Pressed, the picked instance is deleted (see delete_instance) and the window's
// fields are reset. Does nothing unless the button is enabled.
bool delete_enabled(const LauncherApp& app);
void press_delete(LauncherApp& app);

// Deletes the instance `name`: the selection is cleared (whichever instance was selected, so a
// launch armed for it ends), its chosen account forgotten, the configuration saved, the instance's folder and entry removed while
// the caller waits, the synchronisation and Java tasks started for it dropped and its cached
// metadata forgotten. Its Java path and memory setting stay.
void delete_instance(LauncherApp& app, const std::string& name);

// "⚙" of the row: enabled while the selected instance's metadata is cached and the instance settings
// window is closed. Opening reads the instance's Java path and memory setting into the window.
bool instance_settings_enabled(const LauncherApp& app);
void open_instance_settings(LauncherApp& app);

// After the selector: a picked name other than the selected one (none differs from every name)
// becomes the selection and is saved, a running synchronisation is cancelled (its result is still
// taken later) with the launch armed for the instance selected before, and the new instance's
// metadata fetch starts.
void select_instance(LauncherApp& app, const std::optional<std::string>& picked);

}  // namespace launcher::app
