/*
 * Answers a browser's redirect by splitting its target into path and query pairs, checking that
 * they belong to this sign-in, trading the code for a token and choosing the browser's reply from
 * the outcome. handle_request drives this, and is_own_redirect comes before single_code and
 * exchange_code, so a foreign request causes no call to the account service. The token endpoint's
 * JSON goes through a Codec that accepts any shape, which leaves it to exchange_code to judge the
 * members. Nothing is kept between calls: what a sign-in needs comes in with its RedirectContext.
 */
#include "auth/elyby/redirect_handler.hpp"

#include <map>

#include "auth/form_query.hpp"
#include "auth/token_safe_reading.hpp"
#include "http/client.hpp"
#include "runtime/cancelled.hpp"

namespace launcher::auth::elyby {

namespace {

// The string-valued members of the token reply, whatever JSON value the reply is.
struct TextMembers {
    std::map<std::string, std::string> members;

    // Null when the reply had no such member or its value was no string. The pointer leads into
    // the map, so it is good only while this object lives and the member is not erased.
    const std::string* find(const std::string& name) const {
        const auto found = members.find(name);
        return found == members.end() ? nullptr : &found->second;
    }
};

}  // namespace

}  // namespace launcher::auth::elyby

namespace shared::json {

// Reads any value. Of an object it keeps the members whose values are strings (a later member of
// the same name replaces an earlier one, also when it is no string); any other value gives none.
template <>
struct Codec<launcher::auth::elyby::TextMembers> {
    using Target = launcher::auth::elyby::TextMembers;

    // Handles the outer value: its start, each member's name and the object's end. The values in
    // between go to a MemberReader.
    class Reader final : public ValueReader {
    public:
        explicit Reader(Target* target) : target_(target) {}
        Step on_event(Driver&, Event& event) override {
            if (!in_object_) {
                // A reply such as an array or a number leaves the map empty, so exchange_code ends
                // with InvalidTokenType rather than a JSON type error.
                if (event.kind != Event::Kind::StartObject) return Step::delegate(std::make_unique<SkipReader>());
                in_object_ = true;
                return Step::next();
            }
            if (event.kind == Event::Kind::EndObject) return Step::done();
            // Inside the object, an event other than its end carries a member's name, which moves
            // into the reader of that member's value.
            return Step::push(std::make_unique<MemberReader>(target_, std::move(event.text)));
        }

    private:
        Target* target_;
        bool in_object_ = false;
    };

    class MemberReader final : public ValueReader {
    public:
        MemberReader(Target* target, std::string name) : target_(target), name_(std::move(name)) {}
        Step on_event(Driver&, Event& event) override {
            if (event.kind == Event::Kind::String) {
                target_->members[name_] = std::move(event.text);
                return Step::done();
            }
            // With "token_type" given first as "Bearer" and then as null, the first value is
            // erased here and find gives null.
            target_->members.erase(name_);
            return Step::delegate(std::make_unique<SkipReader>());
        }

    private:
        Target* target_;
        std::string name_;
    };

    static std::string expected() { return "any value"; }
    // The readers keep a plain pointer, so the target must outlive the reading.
    static std::unique_ptr<ValueReader> reader(Target* target) { return std::make_unique<Reader>(target); }
    static void write(Writer& writer, const Target& value) {
        writer.begin_object();
        for (const auto& [name, text] : value.members) {
            writer.key(name);
            writer.string(text);
        }
        writer.end_object();
    }
};

}  // namespace shared::json

namespace launcher::auth::elyby {

namespace {

using shared::Error;
using shared::Result;
namespace http = shared::http;

constexpr long kOk = 200;

Reply bad_request() { return Reply{.status = 400, .location = std::nullopt, .body = "Bad Request"}; }

// Whether the request is the redirect of this sign-in: a GET of "/" whose query carries the
// sign-in's state exactly once.
bool is_own_redirect(const RedirectRequest& request, std::string_view path, const std::vector<std::pair<std::string, std::string>>& pairs,
                     const std::string& state) {
    if (request.method != "GET" || path != "/") return false;
    std::size_t matches = 0;
    for (const auto& [name, value] : pairs) {
        if (name != "state") continue;
        // For the state "abc", "state=abc&state=x" fails here, while "state=abc&state=abc" gets
        // through the loop and fails on its count of 2.
        if (value != state) return false;
        ++matches;
    }
    return matches == 1;
}

// Works on decoded pairs. A second "code" is an error even when it equals the first, so there is
// never a choice between two codes.
Result<std::string> single_code(const std::vector<std::pair<std::string, std::string>>& pairs) {
    const std::string* code = nullptr;
    for (const auto& [name, value] : pairs) {
        if (name != "code") continue;
        if (code != nullptr) return Error("duplicate field `code`");
        code = &value;
    }
    if (code == nullptr) return Error("missing field `code`");
    return *code;
}

}  // namespace

// The result tells handle_request how to go on: InvalidCode lets the sign-in wait for another
// redirect, cancellation is passed up, and any other error ends the sign-in as failed.
Result<std::string> exchange_code(const RedirectContext& context, const std::string& code, const std::stop_token& token) {
    const http::Client client = TRY(http::Client::create());
    const auto request = http::Request::post(context.service_url + "/api/oauth2/v1/token")
                             .form({{"client_id", context.client_id},
                                    {"client_secret", context.client_secret},
                                    {"redirect_uri", context.redirect_uri},
                                    {"grant_type", "authorization_code"},
                                    {"code", code}});
    const auto response = TRY(client.send(request, http::kSignInReplyLimit, token));
    // Read whatever the status.
    const auto reply = TRY(response.json<TextMembers>(kTokenSafeReading));

    const std::string* error = reply.find("error");
    // Both the status and the error name must fit. A 401 with "invalid_client" goes on to the next
    // check, ends as InvalidTokenType for want of a token type, and so becomes a 500 for the
    // browser.
    if (response.status() != kOk && error != nullptr && *error == "invalid_request") return AuthError::InvalidCode;
    const std::string* token_type = reply.find("token_type");
    // The comparison is exact: "bearer" in lower case is refused.
    if (token_type == nullptr || *token_type != "Bearer") return AuthError::InvalidTokenType;
    const std::string* access_token = reply.find("access_token");
    if (access_token == nullptr) return AuthError::MissingAccessToken;
    return *access_token;
}

Result<HandledRequest> handle_request(const RedirectRequest& request, const RedirectContext& context, const std::stop_token& token) {
    const std::string_view target = request.target;
    const auto question = target.find('?');
    // Without a "?", find gives npos and substr takes the whole target as the path.
    // "/?code=x&state=y" gives the path "/" and two pairs.
    const std::string_view path = target.substr(0, question);
    const auto pairs = question == std::string_view::npos ? std::vector<std::pair<std::string, std::string>>()
                                                          : parse_form_query(target.substr(question + 1));
    // No result goes with this 400, so the sign-in keeps waiting for its own redirect.
    if (!is_own_redirect(request, path, pairs, context.state)) return HandledRequest{bad_request(), std::nullopt};

    const std::string code = TRY(single_code(pairs));
    auto exchanged = exchange_code(context, code, token);
    if (exchanged) {
        // The display name goes into the address as it is, blanks included.
        Reply reply{.status = 302, .location = context.service_url + "/oauth2/code/success?appName=" + context.display_name, .body = ""};
        return HandledRequest{std::move(reply), TokenResult{TokenResult::Token{std::move(exchanged).value()}}};
    }
    if (exchanged.error().is(AuthError::InvalidCode)) {
        return HandledRequest{Reply{.status = 400, .location = std::nullopt, .body = "Invalid code"}, TokenResult{TokenResult::InvalidCode{}}};
    }
    // Must come before the general failure below, which would turn a cancelled sign-in into a
    // Failed result with a 500 reply.
    if (exchanged.error().is(shared::runtime::RuntimeError::Cancelled)) return std::move(exchanged).error();
    // The browser gets a fixed text; the error itself goes only to the waiting sign-in.
    return HandledRequest{Reply{.status = 500, .location = std::nullopt, .body = "Internal server error"},
                          TokenResult{TokenResult::Failed{std::move(exchanged).error()}}};
}

}  // namespace launcher::auth::elyby
