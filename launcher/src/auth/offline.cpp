/*
 * Makes an account out of a nickname alone. The nickname returned by authenticate as the access
 * token comes back to get_user_info, which uses it as the user name and hashes it into the UUID.
 * The provider keeps nothing between these calls, so the token is the only carrier of the
 * identity.
 */
#include "auth/offline.hpp"

#include <openssl/evp.h>

#include <array>
#include <cstdint>

#include "auth/auth_message_provider.hpp"
#include "files/hex.hpp"

namespace launcher::auth {

namespace {

// 6ba7b810-9dad-11d1-80b4-00c04fd430c8 in network byte order.
constexpr std::array<std::uint8_t, 16> kDnsNamespace{0x6b, 0xa7, 0xb8, 0x10, 0x9d, 0xad, 0x11, 0xd1,
                                                     0x80, 0xb4, 0x00, 0xc0, 0x4f, 0xd4, 0x30, 0xc8};

}  // namespace

shared::Result<std::string> offline_uuid(std::string_view name) {
    // The name space bytes must precede the name, as the digest depends on their order.
    std::string input(reinterpret_cast<const char*>(kDnsNamespace.data()), kDnsNamespace.size());
    input += name;
    std::array<unsigned char, EVP_MAX_MD_SIZE> digest{};
    unsigned int length = 0;
    if (EVP_Digest(input.data(), input.size(), digest.data(), &length, EVP_md5(), nullptr) != 1 || length != 16) {
        return shared::Error("Failed to compute an MD5 digest");
    }
    // Only the high four bits change: 0xA7 becomes 0x37, so the third group starts with 3.
    digest[6] = static_cast<unsigned char>((digest[6] & 0x0F) | 0x30);  // version 3
    digest[8] = static_cast<unsigned char>((digest[8] & 0x3F) | 0x80);  // RFC 4122 variant
    const std::string hex = shared::files::lower_hex(digest.data(), 16);
    // The 32 digits are cut at 8, 12, 16 and 20 into groups of 8-4-4-4-12.
    return hex.substr(0, 8) + "-" + hex.substr(8, 4) + "-" + hex.substr(12, 4) + "-" + hex.substr(16, 4) + "-" + hex.substr(20);
}

shared::Result<AuthStep> OfflineAuthProvider::authenticate(AuthMessageProvider& messages, const std::stop_token& token) {
    std::string nickname = TRY(messages.request_offline_nickname(token));
    return AuthStep{AuthStep::HasToken{{.access_token = std::move(nickname), .refresh_token = std::nullopt}}};
}

// No refresh token is ever issued here, so the answer is a new sign-in, not an error.
shared::Result<AuthStep> OfflineAuthProvider::refresh(std::string, const std::stop_token&) {
    return AuthStep{AuthStep::NeedsAuthentication{}};
}

shared::Result<AuthStep> OfflineAuthProvider::get_user_info(const std::string& access_token, const std::stop_token&) {
    std::string uuid = TRY(offline_uuid(access_token));
    return AuthStep{AuthStep::Authenticated{{.uuid = std::move(uuid), .username = access_token}}};
}

}  // namespace launcher::auth
