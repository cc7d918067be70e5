#pragma once

// The launcher's own working space: a fresh directory "<parent>/<prefix>XXXXXX" that one piece of
// work fills (a Java download, a self-update, a deleted instance on its way out), marked as the
// launcher's and locked for as long as the work lives. A start or a later run removes such a
// directory only when it proves it is one: the mark is there and nobody holds its lock. A folder
// of the player's is never taken for one, whatever it is called.

#include <filesystem>
#include <string_view>
#include <utility>
#include <vector>

#include "error/result.hpp"
#include "files/file_descriptor.hpp"

namespace shared::files {

// The file inside every staging directory that marks it as the launcher's own and carries its
// lock (an flock, which belongs to the open file: the system drops it when every process holding
// that file has closed it or ended, however it ended).
inline constexpr std::string_view kStagingMarkName = "launcher_staging.lock";
// What the mark says; written only once its lock is held.
inline constexpr std::string_view kStagingMarkText = "A launcher's staging directory: removed when its work ends.\n";

// A staging directory and the open mark that holds its lock, without the removal when the object
// goes: for work that removes it elsewhere, later (a detached task). Should that never happen,
// the lock goes with the object and a later sweep removes the directory.
struct StagingHold {
    std::filesystem::path path;
    FileDescriptor mark;
};

class StagingDir {
public:
    // Makes the directory (mkdtemp, so two pieces of work never share one) in `parent`, which must
    // exist, then its mark: the file is made, locked and only then given its text, so a sweep never
    // finds a marked directory that nobody holds yet. Where the file system cannot lock files the
    // work goes on without the lock (a sweep there can never tell, and leaves it).
    static Result<StagingDir> create(const std::filesystem::path& parent, std::string_view prefix);

    StagingDir(StagingDir&& other) noexcept : path_(std::exchange(other.path_, {})), mark_(std::move(other.mark_)) {}
    StagingDir& operator=(StagingDir&&) = delete;
    ~StagingDir() { remove(); }

    const std::filesystem::path& path() const { return path_; }
    // The open mark, which carries the lock (-1 once removed or kept), for handing the hold to a
    // process that outlives this one.
    int lock_descriptor() const { return mark_.get(); }
    // Removes it now with everything in it, still holding its lock, then lets go of the lock. What
    // cannot be removed only takes room: it is logged as a warning.
    void remove();
    // Leaves it where it is and lets go of its lock: it holds something that must outlive this
    // object, and a later sweep may remove it.
    void keep();
    // Hands the directory and its lock over, to be removed elsewhere.
    StagingHold detach() && { return {std::exchange(path_, {}), std::move(mark_)}; }

private:
    friend std::vector<StagingDir> claim_staging_leftovers(const std::filesystem::path&, std::string_view, std::string_view);
    StagingDir(std::filesystem::path path, FileDescriptor mark) : path_(std::move(path)), mark_(std::move(mark)) {}

    std::filesystem::path path_;  // empty once removed or kept
    FileDescriptor mark_;
};

// The staging directories "<prefix>..." in `parent` that interrupted work left: each one that
// carries the mark and whose lock this call could take, claimed with that lock held (removing
// the object removes the directory). A link, a directory that is a mount of its own, one without
// the mark (the player's, whatever its name), one whose lock a live holder has, and one on a file
// system that cannot lock files stay; the log says why. Each claim is logged with its path as
// what an interrupted `work` left ("Java download").
std::vector<StagingDir> claim_staging_leftovers(const std::filesystem::path& parent, std::string_view prefix, std::string_view work);

// Claims them as above and removes each at once.
void clear_staging_leftovers(const std::filesystem::path& parent, std::string_view prefix, std::string_view work);

}  // namespace shared::files
