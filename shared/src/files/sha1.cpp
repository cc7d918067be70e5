/*
 * Computes SHA-1 digests piece by piece over an OpenSSL digest context that the object owns:
 * create() readies it, update() may feed it many times, and hex_digest() finishes it, after which
 * it takes no more bytes.
 */
#include "files/sha1.hpp"

#include <openssl/evp.h>

#include <algorithm>
#include <array>

#include "files/hex.hpp"

namespace shared::files {

void Sha1::ContextDeleter::operator()(evp_md_ctx_st* context) const { EVP_MD_CTX_free(context); }

Result<Sha1> Sha1::create() {
    std::unique_ptr<evp_md_ctx_st, ContextDeleter> context(EVP_MD_CTX_new());
    // The context already has its owner here, so a failed initialisation still frees it.
    if (!context || EVP_DigestInit_ex(context.get(), EVP_sha1(), nullptr) != 1) {
        return Error("Failed to set up a SHA-1 digest");
    }
    return Sha1(std::move(context));
}

void Sha1::update(std::string_view bytes) { EVP_DigestUpdate(context_.get(), bytes.data(), bytes.size()); }

std::string Sha1::hex_digest() {
    std::array<unsigned char, EVP_MAX_MD_SIZE> digest{};
    unsigned int length = 0;
    EVP_DigestFinal_ex(context_.get(), digest.data(), &length);
    // OpenSSL sets length to 20 for SHA-1, so 20 bytes of the larger buffer become the 40
    // characters.
    return lower_hex(digest.data(), length);
}

bool is_sha1_hex(std::string_view text) {
    return text.size() == 40 && std::all_of(text.begin(), text.end(), [](char c) {
        return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
    });
}

}  // namespace shared::files
