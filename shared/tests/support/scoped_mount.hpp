#pragma once

// A file system mounted on a test's directory for the length of the test, as a player may mount
// another disk inside an instance. It is unmounted when the object goes, whatever happened, and
// also when the test moved the directory above it meanwhile ("Delete instance" does): the mount
// is known by its id, whose current place /proc/self/mountinfo gives.

#include <sys/mount.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <string_view>
#include <utility>
#include <variant>

namespace test_support {

class ScopedMount {
public:
    // A small tmpfs at `dir` (another device), or why none can be mounted here (for the skip). A
    // smaller `size` makes a disk that fills up.
    static std::variant<ScopedMount, std::string> tmpfs(const std::filesystem::path& dir, std::string_view size = "1m") {
        const std::string options = "size=" + std::string(size);
        return mount_at(dir, [&] { return ::mount("launcher-test", dir.c_str(), "tmpfs", 0, options.c_str()); });
    }

    // `source` bound at `dir`: the same device, told apart only as a mount of its own.
    static std::variant<ScopedMount, std::string> bind(const std::filesystem::path& source, const std::filesystem::path& dir) {
        return mount_at(dir, [&] { return ::mount(source.c_str(), dir.c_str(), nullptr, MS_BIND, nullptr); });
    }

    ScopedMount(ScopedMount&& other) noexcept : id_(std::exchange(other.id_, std::nullopt)) {}
    ScopedMount& operator=(ScopedMount&&) = delete;
    ~ScopedMount() {
        if (!id_) return;
        // Lazily, so that a test that failed with a file open there still leaves no mount behind.
        if (const auto place = mount_point(*id_)) ::umount2(place->c_str(), MNT_DETACH);
    }

    // Where the mount is now.
    std::optional<std::filesystem::path> place() const { return id_ ? mount_point(*id_) : std::nullopt; }

private:
    explicit ScopedMount(std::string id) : id_(std::move(id)) {}

    template <class Mount>
    static std::variant<ScopedMount, std::string> mount_at(const std::filesystem::path& dir, Mount mount) {
        if (mount() != 0) return "cannot mount here: " + std::string(std::strerror(errno));
        // The newest mount at that place is this one.
        std::optional<std::string> id;
        for_each_mount([&](const std::string& mount_id, const std::filesystem::path& point) {
            if (point == dir) id = mount_id;
        });
        if (!id) {
            ::umount2(dir.c_str(), MNT_DETACH);
            return std::string("the new mount is not in /proc/self/mountinfo");
        }
        return ScopedMount(std::move(*id));
    }

    static std::optional<std::filesystem::path> mount_point(const std::string& id) {
        std::optional<std::filesystem::path> found;
        for_each_mount([&](const std::string& mount_id, const std::filesystem::path& point) {
            if (mount_id == id) found = point;
        });
        return found;
    }

    // Each line: mount id, parent id, major:minor, root, mount point (octal escapes for blanks), ...
    template <class Visit>
    static void for_each_mount(Visit visit) {
        std::ifstream info("/proc/self/mountinfo");
        std::string line;
        while (std::getline(info, line)) {
            std::istringstream fields(line);
            std::string id, parent, device, root, point;
            if (!(fields >> id >> parent >> device >> root >> point)) continue;
            visit(id, std::filesystem::path(unescape(point)));
        }
    }

    static std::string unescape(const std::string& text) {
        std::string out;
        for (std::size_t i = 0; i < text.size(); ++i) {
            if (text[i] == '\\' && i + 3 < text.size()) {
                out += static_cast<char>(std::stoi(text.substr(i + 1, 3), nullptr, 8));
                i += 3;
            } else {
                out += text[i];
            }
        }
        return out;
    }

    std::optional<std::string> id_;
};

}  // namespace test_support
