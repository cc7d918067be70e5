#include "version/extra_version_metadata.hpp"

#include <array>

#include <fmt/format.h>

#include "files/file_io.hpp"
#include "json/json.hpp"
#include "logs/logs.hpp"
#include "progress/run_tasks.hpp"

namespace shared::version {

namespace {

inline constexpr logs::Target kLog{"shared::version::extra_version_metadata"};

// The "type" tags, in the order of the variant's alternatives.
constexpr std::array<std::string_view, 4> kTags{"telegram", "elyby", "microsoft", "offline"};

}  // namespace

std::string AuthBackend::get_id() const {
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
    const std::string_view kind = id.substr(0, separator);
    const std::optional<std::string_view> rest =
        separator == std::string_view::npos ? std::nullopt : std::optional(id.substr(separator + 1));

    if (kind == "microsoft") return AuthBackend{Microsoft{}};
    if (kind == "offline") return AuthBackend{Offline{}};
    if (kind == "telegram" && rest) return AuthBackend{Telegram{.auth_base_url = std::string(*rest)}};
    if (kind == "elyby" && rest) {
        const auto split = rest->find('_');
        if (split != std::string_view::npos) {
            return AuthBackend{ElyBy{.client_id = std::string(rest->substr(0, split)), .client_secret = std::string(rest->substr(split + 1))}};
        }
    }
    kLog.warn("Unknown auth backend id: {}", id);
    return AuthBackend{Microsoft{}};
}

Result<ExtraVersionMetadata> ExtraVersionMetadata::from_text(std::string_view text) { return json::read<ExtraVersionMetadata>(text); }

std::string ExtraVersionMetadata::to_json() const { return json::write(*this); }

Status ExtraVersionMetadata::save(const std::filesystem::path& path, const runtime::TaskContext& context) const {
    return progress::run_blocking<void>(context, [&] { return files::write_file_atomically(path, to_json()); });
}

}  // namespace shared::version

namespace shared::json {

using version::AuthBackend;

namespace {

// The keys beside the tag are the payload's fields.
template <class Payload>
Step read_payload(Driver& driver, const BufferedValue& value, AuthBackend* out) {
    Payload payload;
    Step step = read_or_fail(driver, value.without_key("type"), &payload);
    if (step.action == Step::Action::Done) out->kind = std::move(payload);
    return step;
}

}  // namespace

std::unique_ptr<ValueReader> Codec<AuthBackend>::reader(AuthBackend* target) {
    return std::make_unique<BufferingReader<AuthBackend>>(target, [](Driver& driver, BufferedValue&& value, AuthBackend* out) {
        const auto tag = read_tag(driver, value, "type", expected());
        if (!tag) return Step::failed();
        if (*tag == version::kTags[0]) return read_payload<AuthBackend::Telegram>(driver, value, out);
        if (*tag == version::kTags[1]) return read_payload<AuthBackend::ElyBy>(driver, value, out);
        // The payload-free variants ignore every other key.
        if (*tag == version::kTags[2]) {
            out->kind = AuthBackend::Microsoft{};
            return Step::done();
        }
        if (*tag == version::kTags[3]) {
            out->kind = AuthBackend::Offline{};
            return Step::done();
        }
        return driver.unknown_variant(*tag, expected_variants({version::kTags.begin(), version::kTags.end()}));
    });
}

void Codec<AuthBackend>::write(Writer& writer, const AuthBackend& value) {
    writer.begin_object();
    writer.key("type");
    writer.string(version::kTags[value.kind.index()]);
    if (const auto* telegram = std::get_if<AuthBackend::Telegram>(&value.kind)) Codec<AuthBackend::Telegram>::write_fields(writer, *telegram);
    if (const auto* elyby = std::get_if<AuthBackend::ElyBy>(&value.kind)) Codec<AuthBackend::ElyBy>::write_fields(writer, *elyby);
    writer.end_object();
}

}  // namespace shared::json
