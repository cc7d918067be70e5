#pragma once

// The records the fuzz target reads: every kind of field the record layer offers.

#include <cstdlib>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "config/runtime_config.hpp"
#include "json/json.hpp"
#include "version/asset_metadata.hpp"
#include "version/extra_version_metadata.hpp"
#include "version/version_manifest.hpp"
#include "version/version_metadata.hpp"

namespace fuzz_records {

struct Leaf {
    std::string name;
    std::optional<bool> flag;
    std::uint64_t count = 0;
    static constexpr std::string_view json_name = "Leaf";
    static constexpr auto json_fields() {
        using namespace shared::json;
        return std::tuple{required("name", &Leaf::name), optional("flag", &Leaf::flag), defaulted("count", &Leaf::count)};
    }
    bool operator==(const Leaf&) const = default;
};

struct Tree {
    std::string id;
    std::vector<Leaf> leaves;
    std::optional<std::map<std::string, bool>> features;
    std::map<std::string, Leaf> named;
    std::optional<std::int64_t> offset;
    std::optional<std::uint64_t> size;
    static constexpr std::string_view json_name = "Tree";
    static constexpr auto json_fields() {
        using namespace shared::json;
        return std::tuple{required("id", &Tree::id), defaulted("leaves", &Tree::leaves), optional("features", &Tree::features),
                          defaulted("named", &Tree::named), optional("offset", &Tree::offset), hint("size", &Tree::size)};
    }
    bool operator==(const Tree&) const = default;
};

// Hints are read but never written, so the first record read may hold more than its written form:
// that form must read back, and from then on a record and its written form must agree.
template <class T>
void check_round_trip(std::string_view input) {
    auto value = shared::json::read<T>(input);
    if (!value.ok()) {
        if (value.error().message().find(" at line ") == std::string::npos) std::abort();  // every error has a position
        return;
    }
    const std::string written = shared::json::write(*value);
    auto once = shared::json::read<T>(written);
    if (!once.ok()) std::abort();
    // Only hints were dropped: what is written of both is the same document (objects in any order).
    if (nlohmann::json::parse(shared::json::write(*once)) != nlohmann::json::parse(written)) std::abort();
    auto again = shared::json::read<T>(shared::json::write(*once));
    if (!again.ok() || !(*again == *once)) std::abort();
    auto pretty = shared::json::read<T>(shared::json::write_pretty(*once));
    if (!pretty.ok() || !(*pretty == *once)) std::abort();
}

inline void check_all(std::string_view input) {
    check_round_trip<Tree>(input);
    check_round_trip<launcher::config::Config>(input);
    check_round_trip<shared::version::VersionMetadata>(input);
    check_round_trip<shared::version::VersionManifest>(input);
    check_round_trip<shared::version::ExtraVersionMetadata>(input);
    check_round_trip<shared::version::AssetsMetadata>(input);
}

}  // namespace fuzz_records
