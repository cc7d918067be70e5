#pragma once

// The operator's side data of a version: the account backend it prescribes, the instance files
// kept in step, a base address for asset objects, extra libraries and a recommended memory setting.

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <variant>
#include <vector>

#include "json/codec.hpp"
#include "runtime/runtime.hpp"
#include "version/library.hpp"

namespace shared::version {

// One file of an include rule.
struct Object {
    std::string path;  // relative to the instance directory
    std::string sha1;
    std::string url;

    static constexpr std::string_view json_name = "Object";
    static constexpr auto json_fields() {
        return std::tuple{json::required("path", &Object::path), json::required("sha1", &Object::sha1),
                          json::required("url", &Object::url)};
    }
    bool operator==(const Object&) const = default;
};

// One instance-file rule.
struct Include {
    std::string path;           // relative to the instance directory
    bool overwrite = true;      // check every listed file against its digest
    bool delete_extra = true;   // with overwrite: delete unlisted files under `path`
    bool recursive = false;     // look for missing files even in a directory marked complete
    std::vector<Object> objects;

    static constexpr std::string_view json_name = "Include";
    static constexpr auto json_fields() {
        return std::tuple{json::required("path", &Include::path), json::defaulted("overwrite", &Include::overwrite),
                          json::defaulted("delete_extra", &Include::delete_extra),
                          json::defaulted("recursive", &Include::recursive), json::defaulted("objects", &Include::objects)};
    }
    bool operator==(const Include&) const = default;
};

struct TelegramAuthBackend {
    std::string auth_base_url;

    static constexpr std::string_view json_name = "TelegramAuthBackend";
    static constexpr auto json_fields() { return std::tuple{json::required("auth_base_url", &TelegramAuthBackend::auth_base_url)}; }
    bool operator==(const TelegramAuthBackend&) const = default;
};

struct ElyByAuthBackend {
    std::string client_id;
    std::string client_secret;

    static constexpr std::string_view json_name = "ElyByAuthBackend";
    static constexpr auto json_fields() {
        return std::tuple{json::required("client_id", &ElyByAuthBackend::client_id),
                          json::required("client_secret", &ElyByAuthBackend::client_secret)};
    }
    bool operator==(const ElyByAuthBackend&) const = default;
};

// The account backend an instance prescribes. In JSON one object whose "type" names the variant
// and whose other keys are the variant's fields.
struct AuthBackend {
    using Telegram = TelegramAuthBackend;
    using ElyBy = ElyByAuthBackend;
    struct Microsoft {
        bool operator==(const Microsoft&) const = default;
    };
    struct Offline {
        bool operator==(const Offline&) const = default;
    };
    std::variant<Telegram, ElyBy, Microsoft, Offline> kind;

    bool operator==(const AuthBackend&) const = default;

    // The stable text that stored accounts are keyed by: "microsoft", "offline",
    // "telegram_<base url>", "elyby_<client id>_<client secret>".
    std::string get_id() const;
    // The backend an id names; an id of no known form gives Microsoft and a warning.
    static AuthBackend from_id(std::string_view id);
};

struct ExtraVersionMetadata {
    std::optional<AuthBackend> auth_backend;
    std::vector<Include> include;                 // applied in list order
    std::optional<std::string> resources_url_base;  // without a trailing "/"
    std::vector<Library> extra_forge_libs;          // appended to the instance's libraries
    std::optional<std::string> recommended_xmx;

    static constexpr std::string_view json_name = "ExtraVersionMetadata";
    static constexpr auto json_fields() {
        return std::tuple{json::optional("auth_backend", &ExtraVersionMetadata::auth_backend),
                          json::defaulted("include", &ExtraVersionMetadata::include),
                          json::optional("resources_url_base", &ExtraVersionMetadata::resources_url_base),
                          json::defaulted("extra_forge_libs", &ExtraVersionMetadata::extra_forge_libs),
                          json::optional("recommended_xmx", &ExtraVersionMetadata::recommended_xmx)};
    }
    bool operator==(const ExtraVersionMetadata&) const = default;

    static Result<ExtraVersionMetadata> from_text(std::string_view text);
    std::string to_json() const;
    // Writes the document to `path`, replacing it atomically; the directory must exist.
    Status save(const std::filesystem::path& path, const runtime::TaskContext& context) const;
};

}  // namespace shared::version

namespace shared::json {

template <>
struct Codec<version::AuthBackend> {
    static std::string expected() { return "internally tagged enum AuthBackend"; }
    static std::unique_ptr<ValueReader> reader(version::AuthBackend* target);
    static void write(Writer& writer, const version::AuthBackend& value);
};

}  // namespace shared::json
