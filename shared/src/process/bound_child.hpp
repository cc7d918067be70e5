#pragma once

// A child process that lives only as long as the thread that started it waits for it, unless the
// child lets go of that itself: a program started on trial (a self-update's new copy) that hangs
// dies with the launcher that tried it, whichever way that launcher ends. posix_spawn cannot
// set a child's parent-death signal, so these children are started with fork and exec.

#include <filesystem>
#include <string>
#include <vector>

#include "error/result.hpp"
#include "process/child_process.hpp"

namespace shared::process {

// Where a bound child finds the first of BoundSpawnOptions::descriptors.
inline constexpr int kFirstHandedDescriptor = 3;

struct BoundSpawnOptions {
    // Descriptors of the launcher's that the child gets as 3, 4, ... in this order (close-on-exec
    // or not); every other descriptor above 2 is closed.
    std::vector<int> descriptors;
    // "NAME=value" entries the child gets besides the launcher's environment (replacing entries
    // of the same name).
    std::vector<std::string> extra_environment;
    // Where the child starts, as SpawnOptions::working_dir: the root unless the caller chooses.
    std::filesystem::path working_dir = "/";
};

// Starts the program at the path argv[0] (it must name a directory, as in "./x" or "/a/x") with
// the standard streams inherited, no signal blocked and SIGINT and SIGPIPE at their defaults, as
// spawn does. On Linux the child is killed (SIGKILL) when the calling thread ends, until the
// child calls outlive_starter; a child whose starter has ended before it could bind itself does
// not run. A program that cannot be executed fails here with the system's error.
Result<ChildProcess> spawn_bound(const std::vector<std::string>& argv, const BoundSpawnOptions& options);

// In a child started by spawn_bound (and harmless anywhere else): from now on it outlives the
// launcher that started it. Only on the child's main thread: the binding belongs to the thread
// that ran the program, and letting go of it from any other thread would change nothing, so a
// call from another thread fails.
Status outlive_starter();

}  // namespace shared::process
