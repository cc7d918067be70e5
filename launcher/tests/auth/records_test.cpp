/*
 * Pins the stored form of account records and the providers that need no server. Accounts are
 * written to JSON and read back, with exact texts and error messages, so a change of field names
 * or order shows up here. The rest checks the offline identifier, the offline provider built on
 * it, and the choice of a provider for each backend.
 */
#include <gtest/gtest.h>

#include "auth/base.hpp"
#include "auth/offline.hpp"
#include "json/json.hpp"

namespace launcher::auth {
namespace {

using shared::version::AuthBackend;

TEST(AuthData, AnAbsentRefreshTokenIsWrittenAsNullAndReadFromNullOrNothing) {
    const AuthData account{.access_token = "a", .refresh_token = std::nullopt, .user_info = {.uuid = "u", .username = "n"}};
    const std::string text = shared::json::write(account);
    EXPECT_EQ(text, R"({"access_token":"a","refresh_token":null,"user_info":{"uuid":"u","username":"n"}})");
    EXPECT_EQ(shared::json::read<AuthData>(text).value(), account);
    // A missing key reads the same as null, so a record without the refresh token still loads.
    EXPECT_EQ(shared::json::read<AuthData>(R"({"access_token":"a","user_info":{"uuid":"u","username":"n"}})").value(), account);
    EXPECT_EQ(shared::json::read<AuthData>(R"({"access_token":"a","refresh_token":"r","user_info":{"uuid":"u","username":"n"}})")
                  ->refresh_token,
              "r");
}

TEST(UserInfo, ExtraKeysOfTheServicesAreIgnoredAndBothFieldsRequired) {
    EXPECT_EQ(shared::json::read<UserInfo>(R"({"id":7,"uuid":"u","username":"n","registeredAt":0})").value(),
              (UserInfo{.uuid = "u", .username = "n"}));
    // The column points at the end of the object, its twelfth character, because only there is it
    // certain that the field is missing. In the next check column 33 is the opening bracket of the
    // list.
    EXPECT_EQ(shared::json::read<UserInfo>(R"({"uuid":"u"})").error().message(), "missing field `username` at line 1 column 12");
    EXPECT_EQ(shared::json::read<AuthData>(R"({"access_token":"a","user_info":[]})").error().message(),
              "invalid type: sequence, expected struct UserInfo at line 1 column 33");
}

TEST(OfflineUuid, IsTheVersion3UuidOfTheNameInTheDnsNameSpace) {
    struct Case {
        std::string name;
        std::string uuid;
    };
    // Computed independently (Python's uuid.uuid3(uuid.NAMESPACE_DNS, name)).
    const Case cases[] = {
        {"Steve", "e9df5bd1-28bb-31c6-8eb0-4ad41f47d874"},
        {"steve", "d275c2cc-2c32-3fa9-a58d-008536ffbd25"},
        {"", "c87ee674-4ddc-3efe-a74e-dfe25da5d7b3"},
        {"Игрок", "bdcebb3b-ff75-3129-9fd7-62f360b441fc"},
    };
    for (const auto& c : cases) EXPECT_EQ(offline_uuid(c.name).value(), c.uuid) << c.name;
}

TEST(OfflineProvider, ValidatesByTheNameAloneAndCannotRenew) {
    OfflineAuthProvider provider;
    const std::stop_source stop;
    // The argument in the token's place is the player's name itself, and the identifier equals the
    // "Steve" row above.
    EXPECT_EQ(provider.get_user_info("Steve", stop.get_token()).value(),
              (AuthStep{AuthStep::Authenticated{{.uuid = "e9df5bd1-28bb-31c6-8eb0-4ad41f47d874", .username = "Steve"}}}));
    // There is nothing to renew, so whatever token is passed, the answer is to sign in again.
    EXPECT_EQ(provider.refresh("anything", stop.get_token()).value(), AuthStep{AuthStep::NeedsAuthentication{}});
}

TEST(GetAuthProvider, BuildsEachBackendsProviderWithItsNameAndAgentAddress) {
    AuthSettings settings;
    // Both values are set by the test, so the last row proves that they are taken from the
    // settings.
    settings.endpoints.elyby_site_root = "https://ely.example/";
    settings.endpoints.elyby_display_name = "Ely";
    struct Case {
        AuthBackend backend;
        std::string name;
        std::optional<std::string> auth_url;
    };
    // An empty address means that the provider has none to report. The Telegram address is
    // expected back unchanged, with its trailing slash.
    const Case cases[] = {
        {AuthBackend{AuthBackend::Microsoft{}}, "Microsoft", std::nullopt},
        {AuthBackend{AuthBackend::Offline{}}, "Offline", std::nullopt},
        {AuthBackend{AuthBackend::Telegram{.auth_base_url = "https://tg.example/auth/"}}, "Telegram", "https://tg.example/auth/"},
        {AuthBackend{AuthBackend::ElyBy{.client_id = "id", .client_secret = "secret"}}, "Ely", "https://ely.example/"},
    };
    for (const auto& c : cases) {
        const auto provider = get_auth_provider(c.backend, settings);
        EXPECT_EQ(provider->get_name(), c.name);
        EXPECT_EQ(provider->get_auth_url(), c.auth_url) << c.name;
    }
}

}  // namespace
}  // namespace launcher::auth
