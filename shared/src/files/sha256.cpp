/*
 * Hashes a buffer already in memory with one OpenSSL call, so there is no context to keep or free.
 */
#include "files/sha256.hpp"

#include <openssl/evp.h>

#include <array>

#include "files/hex.hpp"

namespace shared::files {

Result<std::string> sha256_hex(std::string_view bytes) {
    std::array<unsigned char, EVP_MAX_MD_SIZE> digest{};
    unsigned int length = 0;
    if (EVP_Digest(bytes.data(), bytes.size(), digest.data(), &length, EVP_sha256(), nullptr) != 1) {
        return Error("Failed to compute a SHA-256 digest");
    }
    // For SHA-256 length is 32, which leaves the unused tail of the buffer out.
    return lower_hex(digest.data(), length);
}

}  // namespace shared::files
