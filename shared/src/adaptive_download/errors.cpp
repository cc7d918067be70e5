/*
 * Decides whether an error counts as a timeout, trying structured information before message text.
 */
#include "adaptive_download/errors.hpp"

namespace shared::adaptive_download {

bool is_timeout_error(const Error& error) {
    if (const HttpErrorInfo* http = error.find_http(); http != nullptr && http->timeout) return true;
    if (error.is_elapsed()) return true;
    // Depends on this exact wording within the description.
    return error.full_description().find("connection closed before message completed") != std::string::npos;
}

}  // namespace shared::adaptive_download
