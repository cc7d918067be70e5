// The JSON form of AuthBackend: an object tagged by "type", the payload's fields beside the tag.
#include <array>

#include "json/json.hpp"
#include "version/extra_version_metadata.hpp"

namespace shared::json {

using version::AuthBackend;

namespace {

// The "type" tags, in the order of the variant's alternatives.
constexpr std::array<std::string_view, 4> kTags{"telegram", "elyby", "microsoft", "offline"};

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
        if (*tag == kTags[0]) return read_payload<AuthBackend::Telegram>(driver, value, out);
        if (*tag == kTags[1]) return read_payload<AuthBackend::ElyBy>(driver, value, out);
        // The payload-free variants ignore every other key.
        if (*tag == kTags[2]) {
            out->kind = AuthBackend::Microsoft{};
            return Step::done();
        }
        if (*tag == kTags[3]) {
            out->kind = AuthBackend::Offline{};
            return Step::done();
        }
        return driver.unknown_variant(*tag, expected_variants({kTags.begin(), kTags.end()}));
    });
}

void Codec<AuthBackend>::write(Writer& writer, const AuthBackend& value) {
    writer.begin_object();
    writer.key("type");
    writer.string(kTags[value.kind.index()]);
    if (const auto* telegram = std::get_if<AuthBackend::Telegram>(&value.kind)) Codec<AuthBackend::Telegram>::write_fields(writer, *telegram);
    if (const auto* elyby = std::get_if<AuthBackend::ElyBy>(&value.kind)) Codec<AuthBackend::ElyBy>::write_fields(writer, *elyby);
    writer.end_object();
}

}  // namespace shared::json
