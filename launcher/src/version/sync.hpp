#pragma once

// Brings one instance's files in step with its complete version metadata: the client jar, the
// libraries and their native archives, the operator's include-rule files, the authentication
// agent jar and the assets. One check list is built for all of them; what is missing or differs
// is downloaded in a random order; then the native archives are unpacked and the completed
// include directories marked.

#include <filesystem>
#include <string>

#include <build_settings.hpp>

#include "error/result.hpp"
#include "lang/lang_message.hpp"
#include "platform/platform.hpp"
#include "progress/progress_bar.hpp"
#include "runtime/runtime.hpp"
#include "version/complete_version_metadata.hpp"

namespace launcher::version {

// What a synchronisation fetches that no document names, and the platform whose libraries and
// native archives it takes.
struct SyncSetup {
    std::string agent_url = std::string(build_settings::authlib_injector_url());
    std::string agent_sha1 = std::string(build_settings::authlib_injector_sha1());
    std::string resources_base_url = std::string(build_settings::resources_base_url());  // asset objects, no trailing "/"
    std::string os = std::string(shared::platform::os_name());
    std::string arch = shared::platform::arch_name();
};

// The check list, in this order (a later entry decides a path named twice): the client jar (the
// root's client download, stored under the instance's own version id), the libraries with the
// extra metadata's extra_forge_libs appended, the include rules, the authentication agent (unless
// the extra metadata prescribes the Microsoft backend) and the asset objects (below the extra
// metadata's resources base, or the default one). Then: the hashing and downloads reported on
// `progress_bar` ("Checking files...", "Downloading files..."), the native archives unpacked
// into the natives directory named after the root's id, and the include markers written. The
// first failure is the result, unchanged; what was done stays done.
shared::Status sync_instance(const CompleteVersionMetadata& version_metadata, const std::filesystem::path& launcher_dir,
                             const std::filesystem::path& assets_dir, shared::progress::ProgressBar<lang::LangMessage>& progress_bar,
                             bool force_overwrite, const SyncSetup& setup, const shared::runtime::TaskContext& context);

}  // namespace launcher::version
