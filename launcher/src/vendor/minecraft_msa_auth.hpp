#pragma once

// The Xbox Live and Minecraft services token exchange: a Microsoft access token becomes a
// Minecraft services access token in three requests, one after the other (Xbox Live user
// authentication, XSTS authorization, Minecraft services login). Nothing is kept between calls.

#include <cstdint>
#include <map>
#include <stop_token>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include "error/result.hpp"
#include "http/client.hpp"
#include "json/codec.hpp"

namespace launcher::vendor {

enum class MinecraftAuthorizationError {
    RequestFailed,  // carries the HTTP client's failure as its cause and speaks with its message
    AddToFamily,
    NoXbox,
    MissingClaims,
};

constexpr std::string_view error_message(MinecraftAuthorizationError error) {
    switch (error) {
        case MinecraftAuthorizationError::RequestFailed: return "Request failed";
        case MinecraftAuthorizationError::AddToFamily: return "Minor must be added to microsoft family";
        case MinecraftAuthorizationError::NoXbox: return "Account does not have xbox";
        case MinecraftAuthorizationError::MissingClaims: return "missing claims from response";
    }
    return "";
}

enum class MinecraftTokenType { Bearer };

// The reply of the Minecraft services login: the result of an exchange.
struct MinecraftAuthenticationResponse {
    std::string username;
    std::string access_token;  // the Minecraft services access token
    MinecraftTokenType token_type = MinecraftTokenType::Bearer;
    std::uint32_t expires_in = 0;

    static constexpr std::string_view json_name = "MinecraftAuthenticationResponse";
    static constexpr auto json_fields() {
        using namespace shared::json;
        return std::tuple{required("username", &MinecraftAuthenticationResponse::username),
                          required("access_token", &MinecraftAuthenticationResponse::access_token),
                          required("token_type", &MinecraftAuthenticationResponse::token_type),
                          required("expires_in", &MinecraftAuthenticationResponse::expires_in)};
    }
};

// Where the exchange sends its requests, and the texts that name the services in them.
struct MinecraftAuthorizationEndpoints {
    std::string user_auth_url;            // "/user/authenticate" below it
    std::string xsts_url;                 // "/xsts/authorize" below it
    std::string minecraft_services_url;   // "/authentication/login_with_xbox" below it
    std::string site_name;                // the user authentication host
    std::string user_relying_party;       // "http://" and the Xbox Live authentication domain
    std::string minecraft_relying_party;  // "rp://" and the Minecraft services host and "/"
};

class MinecraftAuthorizationFlow {
public:
    MinecraftAuthorizationFlow(shared::http::Client client, MinecraftAuthorizationEndpoints endpoints)
        : client_(std::move(client)), endpoints_(std::move(endpoints)) {}

    // Fails with a MinecraftAuthorizationError; RequestFailed keeps the HTTP client's failure as
    // its cause. No failure text holds a token.
    shared::Result<MinecraftAuthenticationResponse> exchange_microsoft_token(std::string_view microsoft_access_token,
                                                                            const std::stop_token& token) const;

private:
    struct UserToken {
        std::string token;
        std::string user_hash;
    };
    shared::Result<UserToken> xbox_token(std::string_view microsoft_access_token, const std::stop_token& token) const;
    shared::Result<std::string> xbox_security_token(const std::string& user_token, const std::stop_token& token) const;
    shared::Result<MinecraftAuthenticationResponse> login(const UserToken& user, const std::string& xsts_token,
                                                          const std::stop_token& token) const;

    shared::http::Client client_;
    MinecraftAuthorizationEndpoints endpoints_;
};

}  // namespace launcher::vendor

namespace shared::json {

template <>
struct EnumNames<launcher::vendor::MinecraftTokenType> {
    static constexpr std::string_view name = "MinecraftTokenType";
    static constexpr std::array values{std::pair{launcher::vendor::MinecraftTokenType::Bearer, std::string_view("Bearer")}};
};

}  // namespace shared::json
