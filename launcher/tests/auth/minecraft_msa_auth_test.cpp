/*
 * Runs the exchange of a Microsoft token for a Minecraft one against scripted local services and
 * checks both sides of the talk. One call sends up to three requests in a fixed order, user
 * authentication, XSTS and Minecraft login, and each later request is built from the replies
 * before it. A failing step ends the exchange, so the number of recorded requests shows where it
 * stopped. Tokens in the scripts contain MARKER, which lets the failure cases search error texts
 * for leaked secrets.
 */
#include <gtest/gtest.h>

#include "support/fake_auth_services.hpp"
#include "utils/connect_error.hpp"
#include "vendor/minecraft_msa_auth.hpp"

namespace launcher::vendor {
namespace {

using test_support::FakeAuthServices;
using test_support::ScriptedReply;
namespace replies = test_support::replies;

// Maps the fake services' addresses and relying parties onto the struct the flow takes, field by
// field, so that all three requests of an exchange go to the test server. The site name and
// relying parties come along because they are written into the request bodies, which the first
// test compares literally.
MinecraftAuthorizationEndpoints endpoints_of(const FakeAuthServices& services) {
    const auto all = services.endpoints();
    return {.user_auth_url = all.xbox_user_auth_url,
            .xsts_url = all.xbox_xsts_url,
            .minecraft_services_url = all.minecraft_services_url,
            .site_name = all.xbox_site_name,
            .user_relying_party = all.xbox_relying_party,
            .minecraft_relying_party = all.minecraft_relying_party};
}

// Builds a new client and flow for each call, so nothing carries over between table rows. The
// token is a marker that must turn up in the first request body and must not turn up in an error
// text. The empty second argument means that nothing can cancel the exchange.
shared::Result<MinecraftAuthenticationResponse> exchange(const FakeAuthServices& services) {
    const MinecraftAuthorizationFlow flow(shared::http::Client::create().value(), endpoints_of(services));
    return flow.exchange_microsoft_token("MARKER-ms", {});
}

TEST(MinecraftAuthorizationFlow, SendsTheThreeRequestsInOrderWithTheirExactBodies) {
    FakeAuthServices services;
    // Two user hashes and an unknown key are given on purpose: the first hash has to be picked,
    // the second and the extra key ignored. The login body below proves it, as it holds MARKER-uhs
    // and not "other".
    services.server.script("POST", test_support::kUserAuthPath,
                           {replies::user_auth(R"({"xui":[{"uhs":"MARKER-uhs","agg":"Adult"},{"uhs":"other"}],"extra":[]})")});
    services.server.script("POST", test_support::kXstsPath, {replies::xsts()});
    services.server.script("POST", test_support::kLoginPath, {replies::minecraft_login()});

    const auto response = exchange(services);
    ASSERT_TRUE(response.ok()) << response.error().full_description();
    EXPECT_EQ(response->access_token, "MARKER-mc");
    // Comparing the whole list checks the order and also that no step was sent twice.
    EXPECT_EQ(services.server.paths(), (std::vector<std::string>{test_support::kUserAuthPath, test_support::kXstsPath, test_support::kLoginPath}));

    const auto user_auth = services.server.requests(test_support::kUserAuthPath)[0];
    EXPECT_EQ(user_auth.header("Content-Type"), "application/json");
    // Bodies are compared as text, not as parsed JSON, so the order of the keys is part of what is
    // pinned here.
    EXPECT_EQ(user_auth.body,
              R"({"Properties":{"AuthMethod":"RPS","RpsTicket":"MARKER-ms","SiteName":"user.auth.xboxlive.com"},)"
              R"("RelyingParty":"http://auth.xboxlive.com","TokenType":"JWT"})");
    EXPECT_EQ(services.server.requests(test_support::kXstsPath)[0].body,
              R"({"Properties":{"SandboxId":"RETAIL","UserTokens":["MARKER-xbl"]},"RelyingParty":"rp://api.minecraftservices.com/","TokenType":"JWT"})");
    // The identity token joins values from two replies: the user hash from the first one before
    // the semicolon, the XSTS token from the second one after it.
    EXPECT_EQ(services.server.requests(test_support::kLoginPath)[0].body, R"({"identityToken":"XBL3.0 x=MARKER-uhs;MARKER-xsts"})");
}

TEST(MinecraftAuthorizationFlow, EachFailureEndsTheExchangeWithItsOwnError) {
    struct Case {
        std::string name;
        std::vector<ScriptedReply> user_auth;
        std::vector<ScriptedReply> xsts;
        std::vector<ScriptedReply> login;
        MinecraftAuthorizationError error;
        std::optional<long> carried_status;  // the status the carried failure keeps
        std::size_t requests;                // sent before the exchange ended
    };
    using E = MinecraftAuthorizationError;
    const auto ok_user = replies::user_auth();
    const auto ok_xsts = replies::xsts();
    // Rows follow the order of the steps, so the request count rises from 1 to 3. A 401 from XSTS
    // is read as a refusal and its code picks the error, while a 403 there is a plain failed
    // request. "refusal without redirect" carries the same code as "no xbox" but a body of only
    // three keys, and so ends as MissingClaims. 4294967296 is 2 to the power 32, one more than an
    // unsigned 32-bit number can hold. The last row puts a marker where a number belongs, to catch
    // a parse error that quotes the value.
    const Case cases[] = {
        {"user status", {replies::status(500)}, {}, {}, E::RequestFailed, 500, 1},
        {"user not json", {replies::status(200, "<html>")}, {}, {}, E::RequestFailed, std::nullopt, 1},
        {"user token type", {replies::json(R"({"Token":7,"DisplayClaims":{}})")}, {}, {}, E::RequestFailed, std::nullopt, 1},
        {"no xui", {replies::user_auth("{}")}, {}, {}, E::MissingClaims, std::nullopt, 1},
        {"empty xui", {replies::user_auth(R"({"xui":[]})")}, {}, {}, E::MissingClaims, std::nullopt, 1},
        {"first xui map without uhs", {replies::user_auth(R"({"xui":[{"x":"y"},{"uhs":"h"}]})")}, {}, {}, E::MissingClaims, std::nullopt, 1},
        {"child account", {ok_user}, {replies::xsts_refusal("2148916238")}, {}, E::AddToFamily, std::nullopt, 2},
        {"no xbox", {ok_user}, {replies::xsts_refusal("2148916233")}, {}, E::NoXbox, std::nullopt, 2},
        {"other xerr", {ok_user}, {replies::xsts_refusal("2148916227")}, {}, E::MissingClaims, std::nullopt, 2},
        {"refusal without redirect", {ok_user}, {replies::json(R"({"Identity":"0","XErr":2148916233,"Message":""})", 401)}, {},
         E::MissingClaims, std::nullopt, 2},
        {"refusal not json", {ok_user}, {replies::status(401, "denied")}, {}, E::MissingClaims, std::nullopt, 2},
        {"xsts forbidden", {ok_user}, {replies::status(403, "denied")}, {}, E::RequestFailed, 403, 2},
        {"login status", {ok_user}, {ok_xsts}, {replies::status(503)}, E::RequestFailed, 503, 3},
        {"lower-case bearer", {ok_user}, {ok_xsts}, {replies::minecraft_login("bearer")}, E::RequestFailed, std::nullopt, 3},
        {"expiry negative", {ok_user}, {ok_xsts}, {replies::minecraft_login("Bearer", "-1")}, E::RequestFailed, std::nullopt, 3},
        {"expiry too large", {ok_user}, {ok_xsts}, {replies::minecraft_login("Bearer", "4294967296")}, E::RequestFailed, std::nullopt, 3},
        {"token where the expiry belongs", {ok_user}, {ok_xsts}, {replies::minecraft_login("Bearer", R"("MARKER-x")")}, E::RequestFailed,
         std::nullopt, 3},
    };
    for (const auto& c : cases) {
        FakeAuthServices services;
        services.server.script("POST", test_support::kUserAuthPath, c.user_auth);
        // An empty list marks a step that the row must not reach, so its path gets no script.
        if (!c.xsts.empty()) services.server.script("POST", test_support::kXstsPath, c.xsts);
        if (!c.login.empty()) services.server.script("POST", test_support::kLoginPath, c.login);

        const auto response = exchange(services);
        // Fatal, because reading the error below is valid only for a failed result.
        ASSERT_FALSE(response.ok()) << c.name;
        EXPECT_TRUE(response.error().is(c.error)) << c.name << ": " << response.error().full_description();
        EXPECT_EQ(services.server.paths().size(), c.requests) << c.name;
        // Both the sent token and tokens from earlier replies are covered, since they share the
        // MARKER prefix.
        EXPECT_EQ(response.error().full_description().find("MARKER"), std::string::npos) << response.error().full_description();
        if (c.error == E::RequestFailed) {
            // The carried failure is the cause, and the error speaks with its message.
            ASSERT_NE(response.error().cause(), nullptr) << c.name;
            EXPECT_EQ(response.error().message(), response.error().cause()->message());
            ASSERT_NE(response.error().find_http(), nullptr) << c.name;
            // A row without a status still needs a carried HTTP failure. "user not json", for
            // example, got a 200 whose body could not be read, so the failure exists but names no
            // status.
            EXPECT_EQ(response.error().find_http()->status, c.carried_status) << c.name;
        } else {
            // Refusals and missing claims are verdicts of the flow itself, with no lower failure
            // to carry.
            EXPECT_EQ(response.error().cause(), nullptr) << c.name;
        }
    }
}

TEST(MinecraftAuthorizationFlow, AnUnreachableServiceStillReadsAsAConnectionFailure) {
    FakeAuthServices services;
    auto endpoints = endpoints_of(services);
    // Only the first address is replaced, so the exchange fails before any reply arrives.
    endpoints.user_auth_url = test_support::offline_url("");
    const MinecraftAuthorizationFlow flow(shared::http::Client::create().value(), endpoints);
    const auto response = flow.exchange_microsoft_token("MARKER-ms", {});
    ASSERT_FALSE(response.ok());
    EXPECT_TRUE(response.error().is(MinecraftAuthorizationError::RequestFailed));
    // The outer error is RequestFailed, so the check has to recognise the connection failure that
    // it carries.
    EXPECT_TRUE(shared::utils::is_connect_error(response.error()));
}

TEST(MinecraftAuthorizationError, MessagesOfTheRefusals) {
    // Errors are built from the bare codes here, which pins the default text of each.
    EXPECT_EQ(shared::Error(MinecraftAuthorizationError::NoXbox).message(), "Account does not have xbox");
    EXPECT_EQ(shared::Error(MinecraftAuthorizationError::AddToFamily).message(), "Minor must be added to microsoft family");
    EXPECT_EQ(shared::Error(MinecraftAuthorizationError::MissingClaims).message(), "missing claims from response");
}

}  // namespace
}  // namespace launcher::vendor
