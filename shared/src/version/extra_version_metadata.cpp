/*
 * Converts account backends to and from their id text, and reads, writes and saves the version's
 * extra metadata as JSON. get_id and from_id are two halves of one format, so a change to either
 * must be matched in the other, or ids already stored stop leading back to their backend.
 */
#include "version/extra_version_metadata.hpp"

#include <fmt/format.h>

#include "files/file_io.hpp"
#include "json/json.hpp"
#include "logs/logs.hpp"
#include "progress/run_tasks.hpp"
#include "utils/quote_debug.hpp"

namespace shared::version {

namespace {

inline constexpr logs::Target kLog{"shared::version::extra_version_metadata"};

}  // namespace

std::string AuthBackend::get_id() const {
    // There is one overload per alternative, so std::visit does not compile if a new backend is
    // added without an id.
    struct IdOf {
        std::string operator()(const Telegram& telegram) const { return "telegram_" + telegram.auth_base_url; }
        std::string operator()(const ElyBy& elyby) const { return fmt::format("elyby_{}_{}", elyby.client_id, elyby.client_secret); }
        std::string operator()(const Microsoft&) const { return "microsoft"; }
        std::string operator()(const Offline&) const { return "offline"; }
    };
    return std::visit(IdOf{}, kind);
}

AuthBackend AuthBackend::from_id(std::string_view id) {
    const auto separator = id.find('_');
    // Without a "_" the separator is npos, and substr then yields the whole id as the kind, while
    // `rest` stays empty.
    const std::string_view kind = id.substr(0, separator);
    const std::optional<std::string_view> rest =
        separator == std::string_view::npos ? std::nullopt : std::optional(id.substr(separator + 1));

    if (kind == "microsoft") return AuthBackend{Microsoft{}};
    if (kind == "offline") return AuthBackend{Offline{}};
    if (kind == "telegram" && rest) return AuthBackend{Telegram{.auth_base_url = std::string(*rest)}};
    if (kind == "elyby" && rest) {
        // Only the first "_" after the kind divides the two fields: "elyby_12_ab_c" gives client
        // id "12" and secret "ab_c".
        const auto split = rest->find('_');
        if (split != std::string_view::npos) {
            return AuthBackend{ElyBy{.client_id = std::string(rest->substr(0, split)), .client_secret = std::string(rest->substr(split + 1))}};
        }
    }
    kLog.warn("Unknown auth backend id: {}", utils::excerpt(id));
    return AuthBackend{Microsoft{}};
}

Result<ExtraVersionMetadata> ExtraVersionMetadata::from_text(std::string_view text) { return json::read<ExtraVersionMetadata>(text); }

std::string ExtraVersionMetadata::to_json() const { return json::write(*this); }

Status ExtraVersionMetadata::save(const std::filesystem::path& path, const runtime::TaskContext& context) const {
    // Serialising happens inside the blocking work too, through references to this object and
    // `path`, so both must stay unchanged until the call returns.
    return progress::run_blocking<void>(context, [&] { return files::write_file_atomically(path, to_json()); });
}

}  // namespace shared::version
