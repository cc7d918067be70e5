#pragma once

#include <string_view>

namespace shared::java {

// The failures of a Java download of its own making; everything else (HTTP, JSON, files,
// archives) arrives unchanged inside the general error value.
enum class JavaDownloadError {
    NoJavaVersionsAvailable,
    InvalidDownloadedJava,
    NoVersionsArray,
    NoDownloadURL,
    NoFileNameInURL,
    NoFileExtensionInURL,
};

constexpr std::string_view error_message(JavaDownloadError error) {
    switch (error) {
        case JavaDownloadError::NoJavaVersionsAvailable: return "No Java versions available";
        case JavaDownloadError::InvalidDownloadedJava: return "Invalid downloaded Java";
        case JavaDownloadError::NoVersionsArray: return "No versions array";
        case JavaDownloadError::NoDownloadURL: return "No download URL";
        case JavaDownloadError::NoFileNameInURL: return "No file name in URL";
        case JavaDownloadError::NoFileExtensionInURL: return "No file extension in URL";
    }
    return "";
}

}  // namespace shared::java
