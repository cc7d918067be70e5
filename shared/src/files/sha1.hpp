#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "error/result.hpp"

struct evp_md_ctx_st;

namespace shared::files {

// An incremental SHA-1 digest.
class Sha1 {
public:
    static Result<Sha1> create();

    void update(std::string_view bytes);
    // The digest of everything fed so far, as 40 lower-case hexadecimal characters. Ends the digest.
    std::string hex_digest();

private:
    struct ContextDeleter {
        void operator()(evp_md_ctx_st* context) const;
    };
    explicit Sha1(std::unique_ptr<evp_md_ctx_st, ContextDeleter> context) : context_(std::move(context)) {}
    std::unique_ptr<evp_md_ctx_st, ContextDeleter> context_;
};

// Whether `text` has the form of a SHA-1 digest: exactly 40 hexadecimal digits, in either case.
bool is_sha1_hex(std::string_view text);

}  // namespace shared::files
