#pragma once

// What a copy of the launcher is made of. An update replaces the installed copy's directory as a
// whole, so it may do so only when every entry there is the launcher's own: known positively,
// from the list a copy carries of its entries (the published archive's copy carries it, so one
// unpacked by hand has it too, and the update writes it anew from what it unpacked), or, in a copy
// without a list, the running program alone. Where the directory lies, what it is called and what
// the configuration says play no part: anything else found there (a world, a Java runtime, a
// player's home, a mount) is the player's, and the update is refused.

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "error/result.hpp"

namespace launcher::self_update {

// The list's name, at the top of a copy.
inline constexpr std::string_view kOwnFilesListName = "launcher_files.txt";

enum class EntryKind { Directory, File, Link };

// One entry of a copy: its path relative to the copy's top ("lib/libfoo.so") and what it is.
struct OwnEntry {
    std::string path;
    EntryKind kind = EntryKind::File;

    bool operator==(const OwnEntry&) const = default;
};

enum class OwnFilesError {
    ForeignEntry,  // the installed copy holds something that is not the launcher's
    DamagedList,   // the list cannot be read as one
};

constexpr std::string_view error_message(OwnFilesError error) {
    switch (error) {
        case OwnFilesError::ForeignEntry: return "The launcher's directory holds what is not the launcher's";
        case OwnFilesError::DamagedList: return "The list of the launcher's files is damaged";
    }
    return "";
}

// The list's text: an entry a line, its kind ("d", "f" or "l"), one space and its path, whose
// components are separated by "/".
std::string format_own_files(const std::vector<OwnEntry>& entries);

// The entries of a list's text. A line of another form, or a path that is absolute, empty, or has
// an empty, "." or ".." component, fails with OwnFilesError::DamagedList naming the line.
shared::Result<std::vector<OwnEntry>> parse_own_files(std::string_view text);

// Writes the list of what `copy` holds now (the list aside) into it. A directory mounted inside
// fails the call.
shared::Status record_own_files(const std::filesystem::path& copy);

// Whether an update may replace `installed`, the copy that holds `executable`: it must be a
// directory that is no mount of its own, and each entry below it, walked without following links,
// must be one the copy's list names with its kind (or, in a copy without a list, the executable
// and the directories above it), on the same file system and not a mount. Fails with
// OwnFilesError::ForeignEntry naming the first entry that is not the launcher's, or with
// OwnFilesError::DamagedList beneath it where the list cannot be read.
shared::Status check_only_own_files(const std::filesystem::path& installed, const std::filesystem::path& executable);

}  // namespace launcher::self_update
