/*
 * Runs the form that creates an instance, frame by frame. Finished background work enters through
 * poll_metadata_tasks and take_created_instance; render_window then draws from the stored state
 * and applies clicks at once. The form fills from top to bottom: the all-versions catalogue gives
 * the game versions, picking one fetches its Fabric list, and the loader rows wait for that.
 * Option lists are rebuilt from the catalogues on each draw, while the chosen texts are kept.
 * create copies the form into a task, whose result a later take_created_instance call turns into
 * an entry or an error status.
 */
#include "app/new_instance_state.hpp"

#include <algorithm>
#include <map>

#include <fmt/format.h>

#include "generate/manifest.hpp"
#include "lang/lang_message.hpp"
#include "logs/logs.hpp"
#include "paths/paths.hpp"
#include "utils/connect_error.hpp"
#include "utils/data_dirs.hpp"

namespace launcher::app {

namespace {

using lang::LangMessage;
using shared::version::VersionInfo;

constexpr shared::logs::Target kLog{"launcher::app::new_instance_state"};

// What a catalogue's status line left: whether the contents go on below it (the catalogue is
// loaded), and whether Retry was clicked.
struct StatusLine {
    bool loaded = false;
    bool retry = false;
};

// NotLoaded with no fetch running draws nothing, and the caller still stops there. A Retry click
// comes back with loaded unset, so it ends that frame's contents too.
StatusLine render_catalogue_status(NewInstanceWidgets& widgets, config::Lang lang, CatalogueStatus status, bool fetching) {
    switch (status) {
        case CatalogueStatus::Loaded: return {.loaded = true};
        case CatalogueStatus::NotLoaded:
            if (fetching) widgets.label(LangMessage(LangMessage::LoadingMetadata).to_string(lang));
            return {};
        case CatalogueStatus::Offline:
        case CatalogueStatus::Error:
            widgets.label(LangMessage(status == CatalogueStatus::Offline ? LangMessage::MetadataErrorOffline : LangMessage::MetadataFetchError)
                              .to_string(lang));
            return {.retry = widgets.button(LangMessage(LangMessage::Retry).to_string(lang))};
    }
    return {};
}

}  // namespace

bool has_loader_versions(std::string_view loader) { return loader == "Fabric" || loader == "Forge" || loader == "NeoForge"; }

// The pointer leads into this object and lasts no longer than it. The names here, in
// has_loader_versions and in loader_options must agree: loader_options dereferences the result
// without a null test.
const std::vector<std::string>* LoaderVersions::of(std::string_view loader) const {
    if (loader == "Fabric") return &fabric;
    if (loader == "Forge") return &forge;
    if (loader == "NeoForge") return &neoforge;
    return nullptr;
}

NewInstanceState::NewInstanceState(shared::runtime::Runtime& runtime, tasks::GuiContext gui, NewInstanceEndpoints endpoints)
    : runtime_(runtime), gui_(std::move(gui)), endpoints_(std::move(endpoints)) {
    // The parameter has been moved from by now, so the fetch has to read the member endpoints_.
    all_versions_task_ = fetch_all_metadata(runtime_, gui_, endpoints_);
}

void NewInstanceState::poll_metadata_tasks() {
    if (auto result = take_finished(all_versions_task_)) all_versions_metadata_ = metadata_state_of(std::move(*result));
    if (auto result = take_finished(per_version_task_)) {
        per_version_metadata_ = metadata_state_of(std::move(*result));
        loader_ = "Vanilla";
    }
}

std::optional<VersionInfo> NewInstanceState::take_created_instance() {
    auto result = take_finished(create_task_);
    if (!result) return std::nullopt;
    if (result->is_cancelled()) {
        generate_status_ = InstanceGenerateStatus::None;
        return std::nullopt;
    }
    // There are two layers: the outer result tells whether the task was cancelled, the inner one
    // whether the creation worked. The cancelled case has to be dealt with before the inner one is
    // taken out.
    shared::Result<VersionInfo> created = std::move(*result).value();
    if (created.ok()) {
        window_open_ = false;
        generate_status_ = InstanceGenerateStatus::None;
        return std::move(created).value();
    }
    kLog.error("Error creating instance:\n{}", created.error().full_description());
    generate_status_ =
        shared::utils::is_connect_error(created.error()) ? InstanceGenerateStatus::Offline : InstanceGenerateStatus::Error;
    return std::nullopt;
}

std::vector<std::string> NewInstanceState::game_version_options() const {
    std::vector<std::string> options;
    if (!all_versions_metadata_.catalogue) return options;
    for (const VersionInfo& entry : all_versions_metadata_.catalogue->game_versions) options.push_back(entry.get_name());
    return options;
}

LoaderVersions NewInstanceState::loader_versions() const {
    LoaderVersions versions;
    if (per_version_metadata_.catalogue) {
        for (const auto& entry : per_version_metadata_.catalogue->fabric_versions) versions.fabric.push_back(entry.loader.version);
    }
    if (const auto& all = all_versions_metadata_.catalogue) {
        // The dash keeps longer game versions out: for "1.20" the prefix is "1.20-", so
        // "1.20-46.0.14" is offered as "46.0.14" while "1.20.1-47.1.0" does not match.
        const std::string prefix = game_version_ + "-";
        if (const auto list = all->forge_versions.versions.find(game_version_); list != all->forge_versions.versions.end()) {
            for (auto it = list->second.rbegin(); it != list->second.rend(); ++it) {
                if (it->starts_with(prefix)) versions.forge.push_back(it->substr(prefix.size()));
            }
        }
        versions.neoforge = all->neoforge_versions.get_matching_versions(game_version_);
    }
    return versions;
}

std::vector<std::string> NewInstanceState::loader_options(const LoaderVersions& versions) {
    std::vector<std::string> options{"Vanilla"};
    for (const char* loader : {"Fabric", "Forge", "NeoForge"}) {
        if (!versions.of(loader)->empty()) options.emplace_back(loader);
    }
    return options;
}

// The texts run index for index with `list`, with nothing dropped or reordered, because
// render_window uses the picked index on `list` to get the plain version back.
std::vector<std::string> NewInstanceState::loader_version_labels(const std::vector<std::string>& list) const {
    std::map<std::string, std::string> labels;
    if (loader_ == "Forge" && all_versions_metadata_.catalogue) {
        // The second pass overwrites the first when both promotions name one version: "47.2.0"
        // ends up as "47.2.0 (latest)". A promotion that is not in `list` is simply not looked up.
        for (const char* kind : {"recommended", "latest"}) {
            if (auto promoted = all_versions_metadata_.catalogue->forge_promotions.get_latest_version(game_version_, kind)) {
                labels[*promoted] = fmt::format("{} ({})", *promoted, kind);
            }
        }
    }
    std::vector<std::string> texts;
    for (const std::string& version : list) {
        const auto label = labels.find(version);
        texts.push_back(label == labels.end() ? version : label->second);
    }
    return texts;
}

CreateGate NewInstanceState::create_gate(const TakenNames& taken) const {
    // The name becomes a file and a directory name: one that cannot be is no name at all.
    if (instance_name_.empty() || !shared::paths::check_path_component(instance_name_).ok()) return CreateGate::Hidden;
    // Before the first game version is picked loader_ is empty, which is neither "Vanilla" nor a
    // known loader, so the row stays hidden.
    if (loader_ != "Vanilla" && !has_loader_versions(loader_)) return CreateGate::Hidden;
    if (taken.awaiting_operator_list) return CreateGate::AwaitingOperatorList;
    if (std::find(taken.names.begin(), taken.names.end(), instance_name_) != taken.names.end()) return CreateGate::NameExists;
    return CreateGate::Open;
}

void NewInstanceState::pick_game_version(const std::string& option) {
    if (option == game_version_) return;
    game_version_ = option;
    per_version_task_ = fetch_per_version_metadata(runtime_, gui_, endpoints_.loaders.fabric_meta, game_version_);
    // This must go in the same call: render_window reads this state right after the pick, and the
    // old list would otherwise be offered for the new game version.
    per_version_metadata_ = {};
    loader_ = "Vanilla";
    loader_version_.clear();
}

void NewInstanceState::pick_loader(const std::string& option) {
    if (option == loader_) return;
    loader_ = option;
    // A version of one loader means nothing to another; the empty text also lets
    // apply_loader_version_default choose again in the same frame. For "Vanilla" it stays empty.
    loader_version_.clear();
}

void NewInstanceState::retry_all_versions() { all_versions_task_ = fetch_all_metadata(runtime_, gui_, endpoints_); }

void NewInstanceState::retry_per_version() {
    per_version_task_ = fetch_per_version_metadata(runtime_, gui_, endpoints_.loaders.fabric_meta, game_version_);
}

void NewInstanceState::create(const config::Config& config, const TakenNames& taken) {
    if (create_task_ || !all_versions_metadata_.catalogue) return;
    shared::generate::NewInstanceParams params{.game_version = game_version_,
                                               .loader = loader_,
                                               .loader_version = loader_version_,
                                               .instance_name = instance_name_,
                                               .documents_in_use = taken.documents};
    // The task gets its own copies, because the form can be edited and the catalogue replaced
    // while it runs. launcher_dir is captured as a result and unpacked inside, so a failure to
    // find the directory comes back as the creation's error through take_created_instance.
    create_task_ = CreateTask::with_callback(
        [params = std::move(params), official = all_versions_metadata_.catalogue->game_versions,
         launcher_dir = config.get_launcher_dir(),
         loaders = endpoints_.loaders](shared::runtime::TaskContext context) -> shared::Result<VersionInfo> {
            const std::filesystem::path dir = TRY(launcher_dir);
            std::filesystem::path temp_dir = TRY(utils::get_temp_dir());
            return shared::generate::create_new_instance(params, official, dir, {loaders, std::move(temp_dir)}, context);
        },
        runtime_, [gui = gui_] { gui.request_repaint(); });
}

void NewInstanceState::apply_loader_version_default(const std::vector<std::string>& list) {
    // This runs on each frame that draws the row, so a version already chosen must be left alone.
    if (!loader_version_.empty()) return;
    if (loader_ == "Forge" && all_versions_metadata_.catalogue) {
        // Only a promotion the version list holds (in either form) can be created.
        const AllVersionsMetadata& catalogue = *all_versions_metadata_.catalogue;
        // The loop stops at the first hit, so here "recommended" beats "latest", the reverse of
        // loader_version_labels. With recommended "47.2.0" in the catalogue and "47.3.0" first in
        // `list`, loader_version_ becomes "47.2.0".
        for (const char* kind : {"recommended", "latest"}) {
            const auto promoted = catalogue.forge_promotions.get_latest_version(game_version_, kind);
            if (promoted && catalogue.forge_versions.find_version(game_version_, *promoted)) {
                loader_version_ = *promoted;
                break;
            }
        }
    }
    if (loader_version_.empty() && !list.empty()) loader_version_ = list.front();
}

void NewInstanceState::render_window(NewInstanceWidgets& widgets, config::Lang lang, const TakenNames& taken,
                                     const config::Config& config) {
    const auto text = [lang](LangMessage::Kind kind) { return LangMessage(kind).to_string(lang); };

    if (auto edited = widgets.text_edit_row("instance_name", text(LangMessage::NewInstanceName), instance_name_)) {
        set_instance_name(std::move(*edited));
    }

    const StatusLine all_versions = render_catalogue_status(widgets, lang, all_versions_metadata_.kind, all_versions_task_.has_value());
    // A retry leaves the catalogue's kind as it was, so the error and the button stay until
    // poll_metadata_tasks stores the new result.
    if (all_versions.retry) retry_all_versions();
    if (!all_versions.loaded) return;

    const std::vector<std::string> game_versions = game_version_options();
    if (auto picked = widgets.combo_row("game_version", text(LangMessage::GameVersion), game_version_, game_versions)) {
        pick_game_version(game_versions[*picked]);
    }

    const StatusLine per_version = render_catalogue_status(widgets, lang, per_version_metadata_.kind, per_version_task_.has_value());
    if (per_version.retry) retry_per_version();
    if (!per_version.loaded) return;

    const LoaderVersions versions = loader_versions();
    const std::vector<std::string> loaders = loader_options(versions);
    if (auto picked = widgets.combo_row("loader", text(LangMessage::Loader), loader_, loaders)) pick_loader(loaders[*picked]);

    // `versions` does not depend on loader_, so it still holds after a pick in the row above;
    // "Vanilla" has no list and gets no row.
    if (const std::vector<std::string>* list = versions.of(loader_)) {
        apply_loader_version_default(*list);
        const std::vector<std::string> labels = loader_version_labels(*list);
        if (auto picked = widgets.combo_row("loader_version", text(LangMessage::LoaderVersion), loader_version_, labels)) {
            // The version comes from the list, not from the label, so a suffix such as
            // "(recommended)" stays out of the stored text.
            pick_loader_version((*list)[*picked]);
        }
    }

    switch (create_gate(taken)) {
        case CreateGate::Hidden: return;
        case CreateGate::AwaitingOperatorList: widgets.label(text(LangMessage::FetchingRemote)); return;
        case CreateGate::NameExists: widgets.label(text(LangMessage::InstanceNameExists)); return;
        case CreateGate::Open: break;
    }

    if (create_task_) {
        widgets.label(text(LangMessage::CreatingInstance));
        widgets.same_line();
        if (widgets.button(text(LangMessage::Cancel))) cancel_creation();
    } else {
        if (widgets.button(text(LangMessage::CreateInstance))) create(config, taken);
        // A failure left by the last attempt is not drawn while a creation runs; it shows again if
        // that one is dropped with Cancel.
        if (generate_status_ != InstanceGenerateStatus::None) {
            widgets.same_line();
            widgets.label(text(generate_status_ == InstanceGenerateStatus::Offline ? LangMessage::InstanceGenerateErrorOffline
                                                                                    : LangMessage::InstanceGenerateError));
        }
    }
    // The task is tested anew because the buttons above may just have started or dropped the
    // creation.
    if (create_task_ && (loader_ == "Forge" || loader_ == "NeoForge")) widgets.label(text(LangMessage::LongTimeWarning));
}

}  // namespace launcher::app
