#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <tuple>

#include "json/codec.hpp"

namespace launcher::auth {

// A player as a backend reports it.
struct UserInfo {
    std::string uuid;      // text form; offline accounts use the 36-character hyphenated form
    std::string username;  // shown in the window and passed to the game

    static constexpr std::string_view json_name = "UserInfo";
    static constexpr auto json_fields() {
        using namespace shared::json;
        return std::tuple{required("uuid", &UserInfo::uuid), required("username", &UserInfo::username)};
    }
    bool operator==(const UserInfo&) const = default;
};

// One account, as stored in "auth_data.json" and as handed to the game launch.
struct AuthData {
    std::string access_token;
    std::optional<std::string> refresh_token;  // written as null when absent
    UserInfo user_info;

    static constexpr std::string_view json_name = "AuthData";
    static constexpr auto json_fields() {
        using namespace shared::json;
        return std::tuple{required("access_token", &AuthData::access_token),
                          optional("refresh_token", &AuthData::refresh_token),
                          required("user_info", &AuthData::user_info)};
    }
    bool operator==(const AuthData&) const = default;
};

}  // namespace launcher::auth
