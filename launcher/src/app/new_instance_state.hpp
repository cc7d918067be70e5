#pragma once

// The new-instance window's state: the form's texts, the two catalogues, the running creation
// and what the last one left. Every decision of the window (its rows and stops, the options,
// defaults and labels, the gate before Create, what each click does) is made here; the window
// only draws through NewInstanceWidgets. Only the window's thread uses it.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "tasks/background_task.hpp"
#include "app/new_instance_catalogues.hpp"
#include "config/runtime_config.hpp"
#include "error/result.hpp"
#include "tasks/gui_context.hpp"
#include "runtime/runtime.hpp"
#include "version/version_manifest.hpp"

namespace launcher::app {

// What the last creation left to show beside the Create button.
enum class InstanceGenerateStatus : std::uint8_t {
    None,
    Offline,  // it could not reach a server
    Error,    // it failed otherwise (the error is in the log)
};

// Whether the loader ("Fabric", "Forge" or "NeoForge") is installed in a version of its own.
bool has_loader_versions(std::string_view loader);

// The loader versions offered for the current game version, per loader.
struct LoaderVersions {
    std::vector<std::string> fabric;    // the Fabric list, in the service's order
    std::vector<std::string> forge;     // the Forge list's "<game>-<v>" entries, last listed first, as "<v>"
    std::vector<std::string> neoforge;  // the NeoForge versions of the game version, last listed first

    // The list of "Fabric", "Forge" or "NeoForge"; none for any other text ("Vanilla" included).
    const std::vector<std::string>* of(std::string_view loader) const;
};

// The names a new instance may not take, as the main window knows them this frame.
struct TakenNames {
    // The local instances, the operator's, and a name whose files on disk belong to no local
    // instance while the operator's list is unknown.
    std::vector<std::string> names;
    // The operator's list is being fetched and no earlier one is known: no name can be vouched
    // for yet.
    bool awaiting_operator_list = false;
    // The version documents (by id) the known instances rely on, which a new instance's loader
    // document may not replace.
    shared::loader_generator::DocumentsInUse documents;
};

// Whether the create row is drawn.
enum class CreateGate : std::uint8_t {
    Hidden,                // no usable name, or no loader chosen
    AwaitingOperatorList,  // the names cannot be vouched for yet: a notice instead of the row
    NameExists,            // the name is taken: a notice instead of the row
    Open,
};

// The widgets the form is drawn with. The window implements them with the toolkit; a row is a
// label followed by its control on the same line.
class NewInstanceWidgets {
public:
    virtual ~NewInstanceWidgets() = default;

    // The label and a one-line text edit showing `text`; the new text when the user edited it.
    virtual std::optional<std::string> text_edit_row(std::string_view id, std::string_view label, const std::string& text) = 0;
    // The label and a combo box `id` showing `shown` and listing `entries`; the entry picked.
    virtual std::optional<std::size_t> combo_row(std::string_view id, std::string_view label, std::string_view shown,
                                                 std::span<const std::string> entries) = 0;
    virtual void label(std::string_view text) = 0;
    // True when clicked.
    virtual bool button(std::string_view text) = 0;
    // The next widget goes on the line of the previous one.
    virtual void same_line() = 0;
};

class NewInstanceState {
public:
    // Starts the all-versions fetch on `runtime` at once. Every task of the state runs there and
    // asks `gui` for a repaint when its result is stored; destroying the state cancels them all.
    NewInstanceState(shared::runtime::Runtime& runtime, tasks::GuiContext gui, NewInstanceEndpoints endpoints = {});

    const std::string& instance_name() const { return instance_name_; }
    const std::string& game_version() const { return game_version_; }
    const std::string& loader() const { return loader_; }
    const std::string& loader_version() const { return loader_version_; }
    const NewInstanceMetadataState<AllVersionsMetadata>& all_versions_metadata() const { return all_versions_metadata_; }
    const NewInstanceMetadataState<PerVersionMetadata>& per_version_metadata() const { return per_version_metadata_; }
    bool has_all_versions_task() const { return all_versions_task_.has_value(); }
    bool has_per_version_task() const { return per_version_task_.has_value(); }
    bool is_creating() const { return create_task_.has_value(); }
    InstanceGenerateStatus generate_status() const { return generate_status_; }

    // The window is shown while this holds; closing it stops no task and keeps every text.
    bool window_open() const { return window_open_; }
    void set_window_open(bool open) { window_open_ = open; }

    // Once per frame, before the window is drawn and whether or not it is open: takes finished
    // catalogue fetches. After a Fabric list's result, whatever it is, the loader is "Vanilla".
    void poll_metadata_tasks();

    // Once per frame: takes a finished creation. Its entry closes the window and clears the
    // status; a failure is logged ("Error creating instance:\n" and its chain) and sets Offline or
    // Error; a cancelled one clears the status.
    std::optional<shared::version::VersionInfo> take_created_instance();

    // Derived from the catalogues each time, never kept.
    // The name (else the id) of every entry of the official list, in its order.
    std::vector<std::string> game_version_options() const;
    LoaderVersions loader_versions() const;
    // "Vanilla", then each loader whose list is not empty.
    static std::vector<std::string> loader_options(const LoaderVersions& versions);
    // The entries' texts of `list`: each version itself, or for Forge "<v> (recommended)" and
    // "<v> (latest)" for the promoted ones ("latest" wins when both name one version).
    std::vector<std::string> loader_version_labels(const std::vector<std::string>& list) const;
    CreateGate create_gate(const TakenNames& taken) const;

    // The user's actions.
    void set_instance_name(std::string name) { instance_name_ = std::move(name); }
    // Another game version starts its Fabric list's fetch (cancelling one still running) and
    // resets the list, the loader ("Vanilla") and the loader version; the same one does nothing.
    void pick_game_version(const std::string& option);
    // Another loader empties the loader version.
    void pick_loader(const std::string& option);
    void pick_loader_version(std::string version) { loader_version_ = std::move(version); }
    // A new fetch replaces (and cancels) the running one; the catalogue's state stays.
    void retry_all_versions();
    void retry_per_version();
    // Starts the creation with the four texts as they stand, the launcher directory of `config`,
    // the whole official list and the documents `taken` names; does nothing while one runs or
    // before the list is loaded.
    void create(const config::Config& config, const TakenNames& taken);
    // Drops the running creation (cancelling it); the status stays.
    void cancel_creation() { create_task_.reset(); }

    // The window's contents for one frame, top to bottom: the name, the catalogue's status, the
    // game version, the Fabric list's status, the loader, the loader version (its default set
    // first), then, past the gate, Create or the running creation. A catalogue that is not loaded
    // ends the contents below its status; clicks act at once, so later rows see their effect.
    void render_window(NewInstanceWidgets& widgets, config::Lang lang, const TakenNames& taken, const config::Config& config);

private:
    using CreateTask = tasks::BackgroundTask<shared::Result<shared::version::VersionInfo>>;

    // The loader version the loader-version row starts with when none is chosen: for Forge the
    // recommended version, else the latest, each only when the Forge version list holds it (as
    // itself or with the game version after it); else the first of `list`.
    void apply_loader_version_default(const std::vector<std::string>& list);

    shared::runtime::Runtime& runtime_;
    tasks::GuiContext gui_;
    NewInstanceEndpoints endpoints_;

    std::string instance_name_;
    std::string game_version_;
    std::string loader_;
    std::string loader_version_;
    std::optional<AllVersionsTask> all_versions_task_;
    NewInstanceMetadataState<AllVersionsMetadata> all_versions_metadata_;
    std::optional<PerVersionTask> per_version_task_;
    NewInstanceMetadataState<PerVersionMetadata> per_version_metadata_;
    std::optional<CreateTask> create_task_;
    bool window_open_ = false;
    InstanceGenerateStatus generate_status_ = InstanceGenerateStatus::None;
};

}  // namespace launcher::app
