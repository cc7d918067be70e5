/*
 * Builds error values and answers questions about their chains. Each Error holds its own message
 * and markers and points to its cause through a shared pointer to const, so copies share the same
 * tail. The searches start at the error itself, walk down the causes and stop at the first match,
 * which is why they see through added context.
 */
#include "error/error.hpp"

#include <cerrno>

namespace shared {

Error::Error(std::string message) : message_(std::move(message)) {}

Error Error::system(std::error_code code) {
    Error error(code.message());
    error.system_ = code;
    return error;
}

// Makes two links: the given message, and beneath it the system's own text with the code, where
// system_code() finds it.
Error Error::system(std::string message, std::error_code code) {
    return Error(std::move(message)).caused_by(system(code));
}

Error Error::from_errno(int errno_value) {
    return system(std::error_code(errno_value, std::generic_category()));
}

Error Error::http(HttpErrorInfo info, std::string message) {
    Error error(std::move(message));
    error.http_ = std::move(info);
    return error;
}

Error Error::elapsed() {
    Error error("deadline has elapsed");
    error.elapsed_ = true;
    return error;
}

Error Error::context(std::string message) const& {
    Error wrapper(std::move(message));
    wrapper.cause_ = std::make_shared<const Error>(*this);
    return wrapper;
}

Error Error::context(std::string message) && {
    Error wrapper(std::move(message));
    wrapper.cause_ = std::make_shared<const Error>(std::move(*this));
    return wrapper;
}

// With a chain A, B and a new cause C, B is copied, the copy gets C, and A then points to the
// copy; other holders of B still see it without C.
Error Error::caused_by(Error cause) && {
    if (!cause_) {
        cause_ = std::make_shared<const Error>(std::move(cause));
        return std::move(*this);
    }
    // Chains are immutable once shared: rebuild the tail with the new cause at its end.
    Error tail = Error(*cause_).caused_by(std::move(cause));
    cause_ = std::make_shared<const Error>(std::move(tail));
    return std::move(*this);
}

std::string Error::full_description() const {
    std::string text = message_;
    // `previous` trails `e` by one link, so only neighbours are compared: A, A, B prints "A: B",
    // but A, B, A prints in full.
    for (const Error* previous = this, *e = cause(); e != nullptr; previous = e, e = e->cause()) {
        if (e->message_ == previous->message_) continue;
        text += ": ";
        text += e->message_;
    }
    return text;
}

const HttpErrorInfo* Error::find_http() const {
    for (const Error* e = this; e != nullptr; e = e->cause()) {
        if (e->http_) return &*e->http_;
    }
    return nullptr;
}

bool Error::is_elapsed() const {
    for (const Error* e = this; e != nullptr; e = e->cause()) {
        if (e->elapsed_) return true;
    }
    return false;
}

std::optional<std::error_code> Error::system_code() const {
    for (const Error* e = this; e != nullptr; e = e->cause()) {
        if (e->system_) return e->system_;
    }
    return std::nullopt;
}

}  // namespace shared
