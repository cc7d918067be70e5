#pragma once

#include <string_view>

namespace shared::runtime {

// The error of work that stopped because its stop token was triggered. A cancelled task's result
// is normally discarded; the code lets callers that do look tell it apart from real failures.
enum class RuntimeError { Cancelled };

constexpr std::string_view error_message(RuntimeError error) {
    switch (error) {
        case RuntimeError::Cancelled: return "Operation cancelled";
    }
    return "";
}

}  // namespace shared::runtime
