#pragma once

// What the archive readers share: owning handles of libarchive objects, its errors as values and
// the copy of one entry's data from a reader to the disk writer.

#include <archive.h>

#include <memory>
#include <string>

#include "error/result.hpp"

namespace shared::archive::detail {

struct ReaderDeleter {
    void operator()(struct archive* reader) const { archive_read_free(reader); }
};
struct WriterDeleter {
    void operator()(struct archive* writer) const { archive_write_free(writer); }
};
using Reader = std::unique_ptr<struct archive, ReaderDeleter>;
using Writer = std::unique_ptr<struct archive, WriterDeleter>;

// libarchive's message under `what`, with the system's error as cause when it names one (so
// callers can tell a read-only file system from a damaged archive).
Error library_error(struct archive* handle, std::string what);

// Copies the current entry's data from `reader` to `writer`; `name` (quoted) names it in errors.
Status copy_data(struct archive* reader, struct archive* writer, const std::string& name);

}  // namespace shared::archive::detail
