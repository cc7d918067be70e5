#pragma once

// What an updating launcher hands the new copy it starts: the writing end of the confirmation
// pipe, the data directory's lock and the lock on the staging directory the copy runs from, as
// inherited descriptors that the environment names. Each lock is an flock, which belongs to the
// open file: the new copy holds it from its first moment, and it stays held until every process
// holding that file has let go of it. So a new copy whose updating launcher died before the
// exchange still keeps its staging directory from the start-up clean-up of other launchers.

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "files/file_descriptor.hpp"
#include "self_update/start_confirmation.hpp"

namespace launcher::self_update {

// Their values are descriptor numbers. The first one's presence also tells the new copy that a
// self-update started it.
inline constexpr const char* kConfirmationVariable = "LAUNCHER_UPDATE_READY_FD";
inline constexpr const char* kLockVariable = "LAUNCHER_UPDATE_LOCK_FD";
inline constexpr const char* kStagingLockVariable = "LAUNCHER_UPDATE_STAGING_LOCK_FD";
// A path: where the updating launcher worked, which the new copy takes relative paths against.
inline constexpr const char* kWorkingDirVariable = "LAUNCHER_UPDATE_WORKING_DIR";

// The updating launcher's side: the descriptors in the order the new copy gets them (3, 4, ...)
// and the environment entries that name them there.
struct HandedDescriptors {
    std::vector<int> descriptors;
    std::vector<std::string> environment;
};
// `lock`: the data directory's lock, `staging_lock` the staging directory's, each -1 where the
// launcher runs without it. `working_dir`: the updating launcher's working directory.
HandedDescriptors hand_over(int confirmation, int lock, int staging_lock, const std::filesystem::path& working_dir);

// The new copy's side.
struct Handover {
    StartConfirmation confirmation;
    shared::files::FileDescriptor lock;  // invalid when none was handed over
    // Held for this copy's whole life, never used otherwise; invalid when none was handed over.
    shared::files::FileDescriptor staging_lock;
    // The updating launcher's working directory, which the exchange may have moved away from
    // under this copy's own: relative paths mean what they meant to the launcher the player
    // started. None when none was handed over (or not an absolute path).
    std::optional<std::filesystem::path> working_dir;
};

// Takes the variables out of the environment, so that no program this launcher starts sees them;
// none when no self-update started this copy. A named descriptor of the wrong kind (not a pipe,
// not a file) is left alone and logged; the descriptors taken are closed on exec from here on.
std::optional<Handover> take_handover();

}  // namespace launcher::self_update
