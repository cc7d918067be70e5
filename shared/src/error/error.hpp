#pragma once

#include <concepts>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <type_traits>
#include <typeindex>

namespace shared {

// How an HTTP-client failure came about; callers classify failures by it (no connection,
// timeout, HTTP status) instead of matching on messages.
enum class HttpErrorKind {
    Builder,   // the client could not be set up
    Request,   // the request could not be sent or its response not received
    Connect,   // the connection to the server could not be established
    Redirect,  // a redirect was refused (too many, or to a scheme other than http/https)
    Status,    // the status check failed (400 to 599)
    Body,      // the response body broke off or could not be written
    Decode,    // the body could not be decoded (e.g. invalid JSON)
};

struct HttpErrorInfo {
    HttpErrorKind kind = HttpErrorKind::Request;
    bool timeout = false;             // the client itself gave up waiting
    std::optional<long> status;       // set for HttpErrorKind::Status
    std::string url;
};

// A module's error enumeration: an enum with a fixed English message per value, found by
// argument-dependent lookup as `error_message(value)`.
template <class E>
concept ErrorEnum = std::is_enum_v<E> && requires(E e) {
    { error_message(e) } -> std::convertible_to<std::string_view>;
};

// The general error value: a message and a chain of causes. It can say whether it is, or wraps
// beneath added context, an HTTP-client error or the timer's elapsed error, and whether a given
// module error code stands anywhere in its chain.
class Error {
public:
    explicit Error(std::string message);

    template <ErrorEnum E>
    Error(E code)  // NOLINT(google-explicit-constructor): module codes convert like values
        : Error(std::string(error_message(code))) {
        code_ = Code{std::type_index(typeid(E)), static_cast<int>(code)};
    }

    // A module code whose message carries details (e.g. a path).
    template <ErrorEnum E>
    Error(E code, std::string message) : Error(std::move(message)) {
        code_ = Code{std::type_index(typeid(E)), static_cast<int>(code)};
    }

    static Error system(std::error_code code);
    static Error system(std::string message, std::error_code code);  // message, with the system's error as cause
    static Error from_errno(int errno_value);
    static Error http(HttpErrorInfo info, std::string message);
    static Error elapsed();  // a deadline passed

    // Returns this error wrapped beneath a new message.
    [[nodiscard]] Error context(std::string message) const&;
    [[nodiscard]] Error context(std::string message) &&;
    // Returns this error with `cause` appended at the end of its chain.
    [[nodiscard]] Error caused_by(Error cause) &&;

    const std::string& message() const { return message_; }
    const Error* cause() const { return cause_.get(); }

    // "message: cause: cause ...". A link that repeats the message of the link before it (an
    // error that carries another and speaks with its words) is printed once.
    std::string full_description() const;

    // The HTTP-client failure this error itself is, if it is one (its causes are not looked at).
    const HttpErrorInfo* http() const { return http_ ? &*http_ : nullptr; }
    // The first HTTP-client error in the chain (this one or a cause), if any.
    const HttpErrorInfo* find_http() const;
    // Whether the chain holds the timer's elapsed error.
    bool is_elapsed() const;
    // The first operating-system error code in the chain, if any.
    std::optional<std::error_code> system_code() const;

    template <ErrorEnum E>
    bool is(E code) const {
        for (const Error* e = this; e != nullptr; e = e->cause()) {
            if (e->code_ && e->code_->domain == std::type_index(typeid(E)) &&
                e->code_->value == static_cast<int>(code)) {
                return true;
            }
        }
        return false;
    }

private:
    struct Code {
        std::type_index domain;
        int value;
    };
    std::string message_;
    std::optional<Code> code_;
    std::optional<HttpErrorInfo> http_;
    std::optional<std::error_code> system_;
    bool elapsed_ = false;
    std::shared_ptr<const Error> cause_;
};

}  // namespace shared
