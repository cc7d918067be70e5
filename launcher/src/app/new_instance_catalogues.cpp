/*
 * Downloads the version lists behind the new-instance window on background tasks. The all-versions
 * fetch runs its transfers side by side, each filling its own response body through a sink with a
 * size limit, and reads a body into the shared catalogue once its transfer has ended. A Document
 * value ties the steps together: it indexes the URL, response, sink and outcome of one document.
 * The Fabric fetch needs none of this and is one call inside its task.
 */
#include "app/new_instance_catalogues.hpp"

#include <array>
#include <map>

#include "http/response_sink.hpp"
#include "http/client.hpp"
#include "http/transfer_set.hpp"

namespace launcher::app {

namespace {

using shared::Result;
using shared::http::Response;
using shared::loader_generator::ForgeMavenMetadata;
using shared::loader_generator::ForgePromotions;
using shared::loader_generator::NeoforgeMavenMetadata;

// The documents of the all-versions catalogue, in the order in which their failures count.
enum Document : std::size_t { GameVersions, ForgeVersions, ForgePromotionList, NeoforgeVersions, DocumentCount };

// Reads one received document into its field of the catalogue; a body that does not read is the
// client's decoding error, as for a single fetch.
shared::Status read_document(Document document, const Response& response, AllVersionsMetadata& metadata) {
    // A failed read returns before the assignment, so a field is set only from a document that was
    // read whole.
    switch (document) {
        case GameVersions: {
            shared::version::VersionManifest list = TRY(response.json<shared::version::VersionManifest>());
            metadata.game_versions = std::move(list.versions);
            return {};
        }
        case ForgeVersions: {
            auto versions = ForgeMavenMetadata::from_bytes(response.body);
            // from_bytes sees only the body, so the URL is added to its error here.
            if (!versions.ok()) return shared::http::decode_error(response.head.url, std::move(versions).error());
            metadata.forge_versions = std::move(versions).value();
            return {};
        }
        case ForgePromotionList: metadata.forge_promotions = TRY(response.json<ForgePromotions>()); return {};
        case NeoforgeVersions: metadata.neoforge_versions = TRY(NeoforgeMavenMetadata::from_response(response)); return {};
        // This is the number of documents, not one of them; the loops in fetch_all_versions stay
        // below it.
        case DocumentCount: break;
    }
    return {};
}

}  // namespace

Result<AllVersionsMetadata> fetch_all_versions(const NewInstanceEndpoints& endpoints, const shared::runtime::TaskContext& context) {
    // In the order of the Document enumerators, which index this array. A further document needs
    // an enumerator before DocumentCount, its URL at the same position and a case in
    // read_document.
    const std::array<std::string, DocumentCount> urls{
        endpoints.version_list,
        ForgeMavenMetadata::url(endpoints.loaders.forge_files),
        ForgePromotions::url(endpoints.loaders.forge_files),
        NeoforgeMavenMetadata::url(endpoints.loaders.neoforge_maven),
    };
    const shared::http::Client client = TRY(shared::http::Client::create());
    // Declared before the sinks, which write into these bodies and so must go first. The arrays
    // have a fixed size, so the bodies do not move while transfers run.
    std::array<Response, DocumentCount> responses;
    std::array<std::optional<shared::http::CheckedBufferSink>, DocumentCount> sinks;
    // Declared after the sinks: destroying it abandons whatever still runs before they go.
    shared::http::TransferSet transfers(client);
    // Transfers may end in any order, and a completion names its transfer only by id; this leads
    // back to the document.
    std::map<shared::http::TransferSet::Id, Document> document_of;
    for (std::size_t i = 0; i < DocumentCount; ++i) {
        const shared::http::BodyLimit limit = i == GameVersions ? shared::http::kManifestLimit : shared::http::kLoaderCatalogueLimit;
        sinks[i].emplace(responses[i].body, limit);
        // The sink and the transfer options get the same limit, so the two cannot disagree about
        // the size allowed.
        const auto id = TRY(transfers.start(shared::http::Request::get(urls[i]), *sinks[i], shared::http::TransferOptions::reply_in_memory(limit)));
        document_of.emplace(id, static_cast<Document>(i));
    }

    AllVersionsMetadata metadata;
    // Counts documents still to be read, not passes: when two of the four end together, one pass
    // takes it from 4 to 2.
    for (std::size_t remaining = DocumentCount; remaining > 0;) {
        // Everything that ended in one look at the transfers, then read in the documents' order.
        std::array<std::optional<Result<shared::http::ResponseHead>>, DocumentCount> ended;
        do {
            // At least one transfer is outstanding while remaining is above zero, so the first
            // call has something to wait for. It is given the task's stop token, and an error from
            // it ends the whole fetch.
            shared::http::TransferSet::Completion completion = TRY(transfers.next(context.stop_token()));
            ended[document_of.at(completion.id)].emplace(std::move(completion.result));
        } while (transfers.ready() > 0);
        for (std::size_t i = 0; i < DocumentCount; ++i) {
            if (!ended[i]) continue;
            // If the game list and the promotions both failed in this pass, the game list's error
            // is returned, whichever ended first; a failure seen in an earlier pass wins over
            // both. The head is stored before the body is read because a decoding error quotes its
            // URL.
            responses[i].head = TRY(std::move(*ended[i]));
            TRY(read_document(static_cast<Document>(i), responses[i], metadata));
            --remaining;
        }
    }
    return metadata;
}

AllVersionsTask fetch_all_metadata(shared::runtime::Runtime& runtime, const tasks::GuiContext& gui, NewInstanceEndpoints endpoints) {
    // The task owns the endpoints, so the caller's copy need not outlive this call.
    return AllVersionsTask::with_callback(
        [endpoints = std::move(endpoints)](shared::runtime::TaskContext context) { return fetch_all_versions(endpoints, context); },
        runtime, [gui] { gui.request_repaint(); });
}

PerVersionTask fetch_per_version_metadata(shared::runtime::Runtime& runtime, const tasks::GuiContext& gui, std::string fabric_meta,
                                          std::string game_version) {
    // The lambda's return type is spelled out because its body returns either an error, through
    // TRY, or a PerVersionMetadata, and both have to become the same Result.
    return PerVersionTask::with_callback(
        [fabric_meta = std::move(fabric_meta), game_version = std::move(game_version)](
            shared::runtime::TaskContext context) -> Result<PerVersionMetadata> {
            auto loaders = TRY(shared::loader_generator::FabricVersionsMeta::fetch(fabric_meta, game_version, context));
            return PerVersionMetadata{std::move(loaders)};
        },
        runtime, [gui] { gui.request_repaint(); });
}

}  // namespace launcher::app
