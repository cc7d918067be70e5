#pragma once

#include <string_view>

namespace launcher::launcher {

// The game launch's own failures. The missing path and the instance name are part of the error's
// message ("Missing library <path>", "Java path for version <name> not found").
enum class LaunchError { MissingAuthlibInjector, MissingLibrary, JavaPathNotFound };

constexpr std::string_view error_message(LaunchError error) {
    switch (error) {
        case LaunchError::MissingAuthlibInjector: return "Missing authlib injector";
        case LaunchError::MissingLibrary: return "Missing library";
        case LaunchError::JavaPathNotFound: return "Java path not found";
    }
    return "";
}

}  // namespace launcher::launcher
