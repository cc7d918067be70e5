/*
 * Reads the optional metadata that comes with a version, checks it against exact written JSON and
 * exact error texts, then does the same for its sign-in choice, AuthBackend. The JSON cases go
 * through the parse and read_error helpers, or through from_text where the result itself is
 * checked, and compare whole strings, so key order and error columns are part of what is pinned. A
 * backend also has a short text id; get_id and from_id are tested as a pair, with a log capture
 * showing which ids cause a warning.
 */
#include <gtest/gtest.h>

#include "logs/logs.hpp"
#include "version/extra_version_metadata.hpp"
#include "version/read_helpers.hpp"

namespace shared::version {
namespace {

using test_support::parse;
using test_support::read_error;

// An absent key and a null one read the same for the three optional values. The two lists differ:
// absent gives an empty list, which is written as [], while null is an error, as ReadingErrors
// shows.
TEST(ExtraMetadata, EmptyDocumentTakesEveryDefault) {
    const auto extra = parse<ExtraVersionMetadata>("{}");
    EXPECT_EQ(extra, ExtraVersionMetadata{});
    EXPECT_EQ(extra.to_json(), R"({"auth_backend":null,"include":[],"resources_url_base":null,"extra_forge_libs":[],"recommended_xmx":null})");
    EXPECT_EQ(parse<ExtraVersionMetadata>(R"({"auth_backend":null,"resources_url_base":null,"recommended_xmx":null})"), extra);
}

TEST(ExtraMetadata, OperatorDocumentRoundTrips) {
    const auto extra = ExtraVersionMetadata::from_text(R"({
        "recommended_xmx": "4G",
        "auth_backend": {"auth_base_url": "https://auth.example/api", "type": "telegram"},
        "resources_url_base": "https://assets.example",
        "include": [
            {"path": "mods", "objects": [{"path": "mods/sodium.jar", "sha1": "0123456789abcdef0123456789abcdef01234567",
                                         "url": "https://files.example/mods/sodium.jar", "size": 10}]},
            {"path": "config", "overwrite": false, "delete_extra": false, "recursive": true}
        ],
        "extra_forge_libs": [{"name": "org.ow2.asm:asm:9.6", "url": "https://maven.example/"}],
        "comment": "skipped"
    })");
    // Stops the test here on failure, since the lines below reach into the value through the
    // result.
    ASSERT_TRUE(extra.ok()) << extra.error().message();
    EXPECT_EQ(extra->include[0].objects.size(), 1U);
    // The "mods" entry gives none of the three flags, so this pins their defaults: overwrite and
    // delete_extra on, recursive off.
    EXPECT_TRUE(extra->include[0].overwrite && extra->include[0].delete_extra && !extra->include[0].recursive);
    // The "config" entry sets each flag to the opposite of its default, which shows that the keys
    // are really read.
    EXPECT_TRUE(!extra->include[1].overwrite && !extra->include[1].delete_extra && extra->include[1].recursive);
    // The output is not a copy of the input: "comment" and the object's "size" are gone, "type"
    // comes before "auth_base_url", the missing "objects" of "config" becomes [], and fields the
    // library did not give are written as null.
    EXPECT_EQ(extra->to_json(),
              R"({"auth_backend":{"type":"telegram","auth_base_url":"https://auth.example/api"},)"
              R"("include":[{"path":"mods","overwrite":true,"delete_extra":true,"recursive":false,"objects":[)"
              R"({"path":"mods/sodium.jar","sha1":"0123456789abcdef0123456789abcdef01234567","url":"https://files.example/mods/sodium.jar"}]},)"
              R"({"path":"config","overwrite":false,"delete_extra":false,"recursive":true,"objects":[]}],)"
              R"("resources_url_base":"https://assets.example",)"
              R"("extra_forge_libs":[{"name":"org.ow2.asm:asm:9.6","downloads":null,"rules":null,"url":"https://maven.example/",)"
              R"("sha1":null,"natives":null}],"recommended_xmx":"4G"})");
    EXPECT_EQ(*ExtraVersionMetadata::from_text(extra->to_json()), *extra);
}

TEST(ExtraMetadata, ReadingErrors) {
    // The column tells where reading stopped. A missing field is reported at the closing brace of
    // its object, column 30 in the third case; a duplicate is reported at the end of the second
    // key, before its value is read.
    const std::pair<std::string_view, std::string_view> cases[] = {
        {R"({"include":null})", "invalid type: null, expected a sequence at line 1 column 15"},
        {R"({"extra_forge_libs":null})", "invalid type: null, expected a sequence at line 1 column 24"},
        {R"({"include":[{"overwrite":true}]})", "missing field `path` at line 1 column 30"},
        {R"({"include":[{"path":"a","recursive":null}]})", "invalid type: null, expected a boolean at line 1 column 40"},
        {R"({"include":[{"path":"a","objects":[{"path":"a/b","url":"u"}]}]})", "missing field `sha1` at line 1 column 59"},
        {R"({"include":[{"path":"a","path":"b"}]})", "duplicate field `path` at line 1 column 30"},
        {R"({"include":[]} [])", "trailing characters at line 1 column 16"},
        {R"([])", "invalid type: sequence, expected struct ExtraVersionMetadata at line 1 column 1"},
    };
    for (const auto& [input, message] : cases) EXPECT_EQ(read_error<ExtraVersionMetadata>(input), message) << input;
}

TEST(AuthBackendJson, TagAnywhereWrittenFirst) {
    // The tag may stand after the fields it governs, so the variant cannot be chosen until the
    // object has been read. Keys the chosen variant does not use are dropped, even "auth_base_url"
    // under "microsoft".
    const std::pair<std::string_view, std::string_view> cases[] = {
        {R"({"type":"microsoft","auth_base_url":"x","more":[1]})", R"({"type":"microsoft"})"},
        {R"({"flag":true,"type":"offline"})", R"({"type":"offline"})"},
        {R"({"auth_base_url":"https://t.example","type":"telegram"})", R"({"type":"telegram","auth_base_url":"https://t.example"})"},
        {R"({"client_secret":"s_1","extra":null,"type":"elyby","client_id":"id"})", R"({"type":"elyby","client_id":"id","client_secret":"s_1"})"},
    };
    for (const auto& [input, written] : cases) EXPECT_EQ(json::write(parse<AuthBackend>(input)), written) << input;
}

TEST(AuthBackendJson, ReadingErrors) {
    // Unlike the plain structs, each error here carries the column of the input's last character.
    // The repeated "auth_base_url" key ends at column 54, yet the error says 59, the closing
    // brace.
    const std::pair<std::string_view, std::string_view> cases[] = {
        {R"({"type":"telegram"})", "missing field `auth_base_url` at line 1 column 19"},
        {R"({"type":"elyby","client_id":"a"})", "missing field `client_secret` at line 1 column 32"},
        {R"({"type":"telegram","auth_base_url":"a","auth_base_url":"b"})", "duplicate field `auth_base_url` at line 1 column 59"},
        {R"({"type":"Telegram"})", "unknown variant `Telegram`, expected one of `telegram`, `elyby`, `microsoft`, `offline` at line 1 column 19"},
        {R"({"auth_base_url":"a"})", "missing field `type` at line 1 column 21"},
        {R"({"type":"offline","type":"offline"})", "duplicate field `type` at line 1 column 35"},
        {R"({"type":1})", "invalid type: integer `1`, expected variant identifier at line 1 column 10"},
        {R"("microsoft")", "invalid type: string \"microsoft\", expected internally tagged enum AuthBackend at line 1 column 11"},
    };
    for (const auto& [input, message] : cases) EXPECT_EQ(read_error<AuthBackend>(input), message) << input;
}

TEST(AuthBackendId, FromIdReversesGetId) {
    // The underscores and empty strings are deliberate, since "_" also separates the parts of an
    // id. An empty Telegram address must still give an id other than "telegram", because that bare
    // word is refused in the next test.
    const AuthBackend backends[] = {
        {AuthBackend::Microsoft{}},
        {AuthBackend::Offline{}},
        {AuthBackend::Telegram{"https://tg_login.example/a_b"}},
        {AuthBackend::Telegram{""}},
        {AuthBackend::ElyBy{"client", "secret_with_parts"}},
        {AuthBackend::ElyBy{"", ""}},
    };
    // Must exist before the first from_id call, so that a warning from any of them is recorded.
    logs::LogCapture capture;
    for (const AuthBackend& backend : backends) EXPECT_EQ(AuthBackend::from_id(backend.get_id()), backend) << backend.get_id();
    EXPECT_TRUE(capture.messages().empty());

    EXPECT_EQ(AuthBackend{AuthBackend::Microsoft{}}.get_id(), "microsoft");
    // The extra parentheses keep the comma inside the braces from splitting the macro's arguments.
    EXPECT_EQ((AuthBackend{AuthBackend::ElyBy{"id", "s"}}.get_id()), "elyby_id_s");
    // A client id holding "_" ends at its first "_".
    EXPECT_EQ(AuthBackend::from_id(AuthBackend{AuthBackend::ElyBy{"a_b", "c"}}.get_id()), (AuthBackend{AuthBackend::ElyBy{"a", "b_c"}}));
    // For a backend without parameters, whatever follows the first "_" is ignored and no warning
    // is logged.
    EXPECT_EQ(AuthBackend::from_id("offline_anything"), AuthBackend{AuthBackend::Offline{}});
    EXPECT_TRUE(capture.messages().empty());
}

TEST(AuthBackendId, UnknownIdsWarnAndGiveMicrosoft) {
    // These fail for different reasons: no separator after the name, no second part for elyby, an
    // empty id, a capital letter, and a name that is not known.
    for (std::string_view id : {"telegram", "elyby", "elyby_client", "", "Microsoft", "steam_x"}) {
        // A new capture for each id, so the count of one below belongs to this id alone.
        logs::LogCapture capture;
        EXPECT_EQ(AuthBackend::from_id(id), AuthBackend{AuthBackend::Microsoft{}}) << id;
        const auto records = capture.records();
        // Guards the records[0] reads below, which need at least one record.
        ASSERT_EQ(records.size(), 1U) << id;
        EXPECT_EQ(records[0].level, logs::Level::Warn);
        EXPECT_EQ(records[0].target, "shared::version::extra_version_metadata");
        EXPECT_EQ(records[0].message, "Unknown auth backend id: " + std::string(id));
    }
}

}  // namespace
}  // namespace shared::version
