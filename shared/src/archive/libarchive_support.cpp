/*
 * Turns libarchive failures into error values and moves one entry's data, block by block, from a
 * reader to a writer.
 */
#include "archive/libarchive_support.hpp"

#include <fmt/format.h>

namespace shared::archive::detail {

Error library_error(struct archive* handle, std::string what) {
    const char* text = archive_error_string(handle);
    Error error = Error(std::move(what)).caused_by(Error(text != nullptr ? text : "unknown error"));
    // Only a positive number is taken as an errno; libarchive's own miscellaneous code is
    // negative.
    if (const int number = archive_errno(handle); number > 0) return std::move(error).caused_by(Error::from_errno(number));
    return error;
}

Status copy_data(struct archive* reader, struct archive* writer, const std::string& name) {
    for (;;) {
        const void* block = nullptr;
        size_t size = 0;
        la_int64_t offset = 0;
        const int read = archive_read_data_block(reader, &block, &size, &offset);
        if (read == ARCHIVE_EOF) return {};
        // A warning still delivers a usable block, so only results below ARCHIVE_WARN, such as
        // ARCHIVE_FAILED or ARCHIVE_FATAL, end the copy.
        if (read < ARCHIVE_WARN) return library_error(reader, fmt::format("Failed to read {}", name));
        if (archive_write_data_block(writer, block, size, offset) < ARCHIVE_WARN) {
            return library_error(writer, fmt::format("Failed to write {}", name));
        }
    }
}

}  // namespace shared::archive::detail
