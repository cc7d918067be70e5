#pragma once

// Checks of permissions need a user they bind: root ignores the permissions of directories. Tests
// that run as root take "nobody" for them (programs through setpriv, code in a forked child);
// otherwise the user running the tests is unprivileged already.

#include <grp.h>
#include <pwd.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <string>
#include <variant>
#include <vector>

#include "process/child_process.hpp"
#include "process/find_executable.hpp"

namespace test_support {

class UnprivilegedUser {
public:
    // The user, or why none can be had (for the test's skip message).
    static std::variant<UnprivilegedUser, std::string> find() {
        if (::geteuid() != 0) return UnprivilegedUser(::geteuid(), ::getegid(), false);
        const passwd* nobody = ::getpwnam("nobody");
        if (nobody == nullptr) return std::string("the tests run as root and there is no user \"nobody\" to check permissions with");
        const UnprivilegedUser user(nobody->pw_uid, nobody->pw_gid, true);
        if (!shared::process::find_executable("setpriv")) return std::string("the tests run as root and setpriv is not installed");
        auto probe = shared::process::spawn(user.command({"/bin/true"}));
        const auto ended = probe ? probe->wait() : shared::Result<shared::process::ExitStatus>(probe.error());
        if (!ended || !ended->success()) return std::string("the tests run as root and setpriv cannot switch to \"nobody\" here");
        return user;
    }

    // `argv` run as this user.
    std::vector<std::string> command(std::vector<std::string> argv) const {
        if (!switch_needed_) return argv;
        std::vector<std::string> out{"setpriv", "--reuid=" + std::to_string(uid_), "--regid=" + std::to_string(gid_), "--clear-groups", "--"};
        out.insert(out.end(), argv.begin(), argv.end());
        return out;
    }

    // Makes `path` and everything below it this user's (links themselves, never their targets).
    void take(const std::filesystem::path& path) const {
        if (!switch_needed_) return;
        const auto own = [&](const std::filesystem::path& p) { (void)::lchown(p.c_str(), uid_, gid_); };
        own(path);
        if (!std::filesystem::is_directory(std::filesystem::symlink_status(path))) return;
        for (const auto& entry : std::filesystem::recursive_directory_iterator(path)) own(entry.path());
    }

    // Runs `body` in a forked child as this user; the child's exit status is what `body` returned
    // (-1 when the child did not end normally). The caller's process has no other threads.
    int run(const std::function<int()>& body) const {
        const pid_t pid = ::fork();
        if (pid == 0) {
            if (switch_needed_ && (::setgroups(0, nullptr) != 0 || ::setresgid(gid_, gid_, gid_) != 0 || ::setresuid(uid_, uid_, uid_) != 0)) {
                ::_exit(125);
            }
            ::_exit(body());
        }
        int status = 0;
        if (pid < 0 || ::waitpid(pid, &status, 0) != pid || !WIFEXITED(status)) return -1;
        return WEXITSTATUS(status);
    }

private:
    UnprivilegedUser(uid_t uid, gid_t gid, bool switch_needed) : uid_(uid), gid_(gid), switch_needed_(switch_needed) {}
    uid_t uid_;
    gid_t gid_;
    bool switch_needed_;
};

}  // namespace test_support
