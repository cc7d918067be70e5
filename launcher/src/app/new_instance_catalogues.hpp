#pragma once

// The catalogues the new-instance window is filled from: every game version with the Forge and
// NeoForge version lists (fetched together, once per main window), and the Fabric loaders of the
// chosen game version (fetched whenever another one is chosen). Each goes through the same four
// states; only the window's thread touches them.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <build_settings.hpp>

#include "tasks/background_task.hpp"
#include "error/result.hpp"
#include "tasks/gui_context.hpp"
#include "loader_generator/endpoints.hpp"
#include "loader_generator/fabric.hpp"
#include "loader_generator/forge_maven_metadata.hpp"
#include "loader_generator/forge_promotions.hpp"
#include "loader_generator/neoforge_maven_metadata.hpp"
#include "logs/logs.hpp"
#include "runtime/runtime.hpp"
#include "utils/connect_error.hpp"
#include "version/version_manifest.hpp"

namespace launcher::app {

// Where the catalogues (and the loaders of a creation) come from.
struct NewInstanceEndpoints {
    std::string version_list{build_settings::version_manifest_url()};  // the official game version list
    shared::loader_generator::LoaderEndpoints loaders;
};

struct AllVersionsMetadata {
    std::vector<shared::version::VersionInfo> game_versions;  // the official list, in its order
    shared::loader_generator::ForgeMavenMetadata forge_versions;
    shared::loader_generator::ForgePromotions forge_promotions;
    shared::loader_generator::NeoforgeMavenMetadata neoforge_versions;

    bool operator==(const AllVersionsMetadata&) const = default;
};

// The Fabric loaders of the window's current game version, in the service's order.
struct PerVersionMetadata {
    std::vector<shared::loader_generator::FabricVersionMeta> fabric_versions;

    bool operator==(const PerVersionMetadata&) const = default;
};

// Where a catalogue stands.
enum class CatalogueStatus : std::uint8_t {
    NotLoaded,  // no result taken yet, or the last fetch was cancelled
    Loaded,
    Offline,  // the last fetch could not reach a server
    Error,    // the last fetch failed otherwise; the error went to the log
};

template <class Catalogue>
struct NewInstanceMetadataState {
    using Kind = CatalogueStatus;
    static constexpr Kind NotLoaded = Kind::NotLoaded;
    static constexpr Kind Loaded = Kind::Loaded;
    static constexpr Kind Offline = Kind::Offline;
    static constexpr Kind Error = Kind::Error;

    Kind kind = NotLoaded;
    std::optional<Catalogue> catalogue;  // exactly while Loaded

    bool operator==(const NewInstanceMetadataState&) const = default;
};

using AllVersionsTask = tasks::BackgroundTask<shared::Result<AllVersionsMetadata>>;
using PerVersionTask = tasks::BackgroundTask<shared::Result<PerVersionMetadata>>;

// The all-versions task's body: the four documents are requested at once on one connection pool.
// Whenever transfers end, they are read in the order official list, Forge version list, Forge
// promotions, NeoForge version list, and the first failure ends the fetch: the requests still
// running are abandoned and nothing is kept.
shared::Result<AllVersionsMetadata> fetch_all_versions(const NewInstanceEndpoints& endpoints,
                                                       const shared::runtime::TaskContext& context);

// The fetches as background tasks on `runtime`, started at once; each asks `gui` for a repaint
// when its result is stored.
AllVersionsTask fetch_all_metadata(shared::runtime::Runtime& runtime, const tasks::GuiContext& gui, NewInstanceEndpoints endpoints);
PerVersionTask fetch_per_version_metadata(shared::runtime::Runtime& runtime, const tasks::GuiContext& gui,
                                          std::string fabric_meta, std::string game_version);

// The state a finished fetch leaves: Loaded, Offline (a server out of reach), Error (anything
// else, logged as "Error getting metadata:\n" and the error's chain), NotLoaded when cancelled.
template <class Catalogue>
NewInstanceMetadataState<Catalogue> metadata_state_of(tasks::BackgroundTaskResult<shared::Result<Catalogue>> result) {
    using State = NewInstanceMetadataState<Catalogue>;
    if (result.is_cancelled()) return State{};
    shared::Result<Catalogue> fetched = std::move(result).value();
    if (fetched.ok()) return State{State::Loaded, std::move(fetched).value()};
    if (shared::utils::is_connect_error(fetched.error())) return State{State::Offline, std::nullopt};
    constexpr shared::logs::Target kLog{"launcher::app::new_instance_state"};
    kLog.error("Error getting metadata:\n{}", fetched.error().full_description());
    return State{State::Error, std::nullopt};
}

}  // namespace launcher::app
