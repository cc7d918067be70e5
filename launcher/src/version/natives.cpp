#include "version/natives.hpp"

#include "archive/extract_zip.hpp"
#include "version/library_entries.hpp"

namespace launcher::version {

shared::Status extract_natives(const std::vector<shared::version::Library>& libraries, const std::filesystem::path& libraries_dir,
                               const std::filesystem::path& natives_dir, std::string_view natives_key) {
    for (const auto& library : libraries) {
        const auto archive = TRY(get_native_archive(library, libraries_dir, natives_key));
        if (archive) TRY(shared::archive::extract_zip(archive->path, natives_dir));
    }
    return {};
}

}  // namespace launcher::version
