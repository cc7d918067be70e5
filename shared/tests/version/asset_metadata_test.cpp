#include <gtest/gtest.h>

#include "version/asset_metadata.hpp"
#include "version/read_helpers.hpp"

namespace shared::version {
namespace {

using test_support::read_error;

TEST(AssetIndexJson, ObjectsByNameLaterNameWins) {
    const auto index = AssetsMetadata::from_bytes(R"({
        "objects": {
            "icons/icon_16x16.png": {"hash": "bdf48ef6b5d0d23bbb02e17d04865216179f510a", "size": 3665},
            "minecraft/sounds/ambient/cave/cave1.ogg": {"hash": "a1aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa", "size": 1},
            "icons/icon_16x16.png": {"hash": "0000000000000000000000000000000000000000"},
            "copy.ogg": {"hash": "a1aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa"}
        },
        "map_to_resources": true
    })");
    ASSERT_TRUE(index.ok()) << index.error().message();
    EXPECT_EQ(index->objects.size(), 3U);
    EXPECT_EQ(index->objects.at("icons/icon_16x16.png").hash, "0000000000000000000000000000000000000000");
    EXPECT_TRUE(AssetsMetadata::from_bytes(R"({"objects":{}})")->objects.empty());
}

TEST(AssetIndexJson, ReadingErrors) {
    const std::pair<std::string_view, std::string_view> cases[] = {
        {R"({})", "missing field `objects` at line 1 column 2"},
        {R"({"objects":null})", "invalid type: null, expected a map at line 1 column 15"},
        {R"({"objects":[]})", "invalid type: sequence, expected a map at line 1 column 12"},
        {R"({"objects":{"a":{"size":1}}})", "missing field `hash` at line 1 column 26"},
        {R"({"objects":{"a":"hash"}})", "invalid type: string \"hash\", expected struct ObjectData at line 1 column 22"},
        {R"({"objects":{"a":{"hash":null}}})", "invalid type: null, expected a string at line 1 column 28"},
        {R"(null)", "invalid type: null, expected struct AssetsMetadata at line 1 column 4"},
    };
    for (const auto& [input, message] : cases) EXPECT_EQ(read_error<AssetsMetadata>(input), message) << input;
}

}  // namespace
}  // namespace shared::version
