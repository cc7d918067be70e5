#pragma once

#include <cassert>
#include <optional>
#include <utility>
#include <variant>

#include "error/error.hpp"

namespace shared {

// The value of an operation that can fail: either a T or the general error value.
template <class T>
class [[nodiscard]] Result {
public:
    Result(T value) : state_(std::in_place_index<0>, std::move(value)) {}  // NOLINT: implicit by design
    Result(Error error) : state_(std::in_place_index<1>, std::move(error)) {}  // NOLINT
    template <ErrorEnum E>
    Result(E code) : Result(Error(code)) {}  // NOLINT

    bool ok() const { return state_.index() == 0; }
    explicit operator bool() const { return ok(); }

    T& value() & { assert(ok()); return std::get<0>(state_); }
    const T& value() const& { assert(ok()); return std::get<0>(state_); }
    T&& value() && { assert(ok()); return std::get<0>(std::move(state_)); }

    T* operator->() { return &value(); }
    const T* operator->() const { return &value(); }
    T& operator*() & { return value(); }
    const T& operator*() const& { return value(); }
    T&& operator*() && { return std::move(*this).value(); }

    const Error& error() const& { assert(!ok()); return std::get<1>(state_); }
    Error&& error() && { assert(!ok()); return std::get<1>(std::move(state_)); }

private:
    std::variant<T, Error> state_;
};

template <>
class [[nodiscard]] Result<void> {
public:
    Result() = default;
    Result(Error error) : error_(std::move(error)) {}  // NOLINT
    template <ErrorEnum E>
    Result(E code) : Result(Error(code)) {}  // NOLINT

    bool ok() const { return !error_.has_value(); }
    explicit operator bool() const { return ok(); }
    void value() const { assert(ok()); }

    const Error& error() const& { assert(!ok()); return *error_; }
    Error&& error() && { assert(!ok()); return std::move(*error_); }

private:
    std::optional<Error> error_;
};

using Status = Result<void>;

}  // namespace shared

// Evaluates a Result; on failure returns its error from the enclosing function, otherwise yields
// the value. (A GNU statement expression: g++ and clang both support it.)
#define TRY(...)                                           \
    ({                                                     \
        auto&& try_result_ = (__VA_ARGS__);                \
        if (!try_result_.ok()) {                           \
            return std::move(try_result_).error();         \
        }                                                  \
        std::move(try_result_).value();                    \
    })
