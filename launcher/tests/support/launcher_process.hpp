#pragma once

// The launcher's own binary (LAUNCHER_PATH), started as a user would start it, with its data and
// temporary directories in a private directory, and the windows it shows on the X server of
// $DISPLAY (Xvfb under scripts/test.sh), read back with xwininfo and xprop.

#include <signal.h>

#include <chrono>
#include <filesystem>
#include <list>
#include <map>
#include <optional>
#include <regex>
#include <string>
#include <vector>

#include "auth/auth_storage.hpp"
#include "config/runtime_config.hpp"
#include "process/child_process.hpp"
#include "process/wait_with_output.hpp"
#include "support/display.hpp"
#include "support/eventually.hpp"
#include "support/temp_dir.hpp"
#include "support/test_server.hpp"

namespace test_support {

// A window of the X server as its clients see it.
struct XWindow {
    int x = 0;  // the upper-left corner on the screen
    int y = 0;
    int width = 0;
    int height = 0;
    bool fixed_size = false;  // the window manager is told a minimum and maximum size equal to it

    int centre_x() const { return x + width / 2; }
    int centre_y() const { return y + height / 2; }
};

inline std::string program_output(const std::vector<std::string>& argv) {
    auto child = shared::process::spawn(argv, {.stdin_from = shared::process::Input::Null,
                                               .stdout_to = shared::process::Output::pipe(),
                                               .stderr_to = shared::process::Output::null()});
    if (!child) return "";
    auto outcome = shared::process::wait_with_output(*child, {.time_limit = std::chrono::seconds(10)}, {});
    return outcome ? outcome->stdout_bytes : "";
}

// The top-level window titled exactly `title`, if one is shown.
inline std::optional<XWindow> find_window(const std::string& title) {
    const std::string info = program_output({"xwininfo", "-name", title});
    if (info.find("Map State: IsViewable") == std::string::npos) return std::nullopt;  // not placed and shown yet
    const auto number = [&](const char* label) -> std::optional<int> {
        std::smatch match;
        if (!std::regex_search(info, match, std::regex(std::string(label) + R"(:\s+(-?\d+))"))) return std::nullopt;
        return std::stoi(match[1]);
    };
    const auto x = number("Absolute upper-left X"), y = number("Absolute upper-left Y");
    const auto width = number("Width"), height = number("Height");
    if (!x || !y || !width || !height) return std::nullopt;
    XWindow window{*x, *y, *width, *height};
    const std::string hints = program_output({"xprop", "-name", title, "WM_NORMAL_HINTS"});
    const std::string size = std::to_string(*width) + " by " + std::to_string(*height);
    window.fixed_size = hints.find("program specified minimum size: " + size) != std::string::npos &&
                        hints.find("program specified maximum size: " + size) != std::string::npos;
    return window;
}

// The process id the window titled exactly `title` announces (_NET_WM_PID), if one is shown.
inline std::optional<pid_t> window_pid(const std::string& title) {
    const std::string property = program_output({"xprop", "-name", title, "_NET_WM_PID"});
    std::smatch match;
    if (!std::regex_search(property, match, std::regex(R"(_NET_WM_PID\(CARDINAL\) = (\d+))"))) return std::nullopt;
    return static_cast<pid_t>(std::stoi(match[1]));
}

class LauncherProcess {
public:
    TempDir home;
    // The launcher's executable: the build's own, or an installed copy of it.
    std::filesystem::path program = LAUNCHER_PATH;
    std::filesystem::path data_home = home / "share";  // XDG_DATA_HOME
    std::filesystem::path data_dir = data_home / "sorvel_launcher";
    // Where it is started from (a file manager or a desktop entry may start it in its own folder).
    std::filesystem::path working_dir = "/";
    // The outside addresses the launcher is given (a test build reads them from its environment):
    // every one offline unless the test serves it.
    std::map<std::string, std::string> addresses = [] {
        std::map<std::string, std::string> offline;
        for (const char* setting :
             {"LAUNCHER_SERVICE_BASE_URL", "LAUNCHER_LIBRARIES_BASE_URL", "LAUNCHER_RESOURCES_BASE_URL", "LAUNCHER_AUTHLIB_INJECTOR_URL",
              "LAUNCHER_VERSION_MANIFEST_URL", "LAUNCHER_MSA_AUTH_URL", "LAUNCHER_XBOX_USER_AUTH_URL", "LAUNCHER_XBOX_XSTS_URL",
              "LAUNCHER_MINECRAFT_SERVICES_URL", "LAUNCHER_ELYBY_URL", "LAUNCHER_JAVA_PACKAGES_BASE_URL", "LAUNCHER_FABRIC_META_BASE_URL",
              "LAUNCHER_FORGE_FILES_BASE_URL", "LAUNCHER_FORGE_MAVEN_BASE_URL", "LAUNCHER_NEOFORGE_MAVEN_BASE_URL"}) {
            offline[setting] = offline_url("");
        }
        return offline;
    }();

    LauncherProcess() { std::filesystem::create_directories(home / "tmp"); }
    // A test that fails before it ends the launcher (an ASSERT) must not leave it on the display.
    ~LauncherProcess() {
        if (child_ && !ended()) {
            (void)child_->kill(SIGKILL);
            (void)child_->wait();
        }
    }
    LauncherProcess(const LauncherProcess&) = delete;
    LauncherProcess& operator=(const LauncherProcess&) = delete;

    // Starts the launcher with `arguments`, its output in files; the caller's environment plus the
    // private directories. Once a run has ended, the next one starts on the same directories.
    void start(const std::vector<std::string>& arguments, bool read_stderr = true) {
        ScopedEnv data_home_env("XDG_DATA_HOME", data_home.string());
        ScopedEnv temp("TMPDIR", (home / "tmp").string());
        std::list<ScopedEnv> settings;
        for (const auto& [name, value] : addresses) settings.emplace_back(name, value);
        std::vector<std::string> argv{program.string()};
        argv.insert(argv.end(), arguments.begin(), arguments.end());
        using shared::process::Output;
        auto started = shared::process::spawn(argv, {.working_dir = working_dir,
                                                     .stdin_from = shared::process::Input::Null,
                                                     .stdout_to = Output::file(home / "stdout.txt"),
                                                     .stderr_to = read_stderr ? Output::file(home / "stderr.txt") : Output::pipe()});
        if (!started) throw std::runtime_error(started.error().full_description());
        child_.emplace(std::move(started).value());
        status_.reset();
        // Nobody reads: the launcher's standard error is a pipe whose reader has gone.
        if (!read_stderr) child_->stderr_pipe().close();
    }

    void interrupt() { kill(SIGINT); }
    void kill(int signal_number) { (void)child_->kill(signal_number); }

    // Waits until the launcher shows a window titled `title` with the given size; none when it
    // ends first or takes longer than a minute.
    std::optional<XWindow> wait_for_window(const std::string& title, int width, int height) {
        std::optional<XWindow> found;
        eventually([&] {
            found = find_window(title);
            return (found && found->width == width && found->height == height) || ended();
        }, std::chrono::seconds(60));
        if (found && (found->width != width || found->height != height)) return std::nullopt;
        return found;
    }

    // Whether the launcher has ended (its status is kept for wait_for_exit).
    bool ended() {
        if (!status_) {
            auto ended = child_->try_wait();
            if (ended && *ended) status_ = **ended;
        }
        return status_.has_value();
    }

    // The exit status, once the launcher ends (killed after a minute).
    shared::process::ExitStatus wait_for_exit() {
        if (!eventually([&] { return ended(); }, std::chrono::seconds(60))) {
            (void)child_->kill(SIGKILL);
            status_ = child_->wait().value();
        }
        return *status_;
    }

    std::string standard_output() const { return read_all(home / "stdout.txt"); }
    std::string standard_error() const { return read_all(home / "stderr.txt"); }
    std::string log() const { return read_all(data_dir / "logs/launcher.log"); }

    // The configuration and accounts as an earlier run left them: an offline account "Tester"
    // chosen for `instance` (not selected), the machine's Java, 256M, the launcher hidden while the
    // game runs (so it ends after the game).
    void save_offline_player(const std::string& instance) const {
        ScopedEnv data_home_env("XDG_DATA_HOME", data_home.string());
        launcher::config::Config config;
        config.auth_profiles[instance] = {.auth_backend_id = "offline", .username = "Tester"};
        config.java_paths[instance] = SYSTEM_JAVA;
        config.xmx[instance] = "256M";
        config.hide_launcher_after_launch = true;
        if (!config.save().ok()) throw std::runtime_error("the configuration could not be saved");
        launcher::auth::AuthStorage accounts;
        accounts.stored_accounts["offline"]["Tester"] = {
            .access_token = "Tester", .refresh_token = std::nullopt, .user_info = {"a581ff76-3745-370a-9885-b7c02249396d", "Tester"}};
        accounts.save(config);
    }

private:
    std::optional<shared::process::ChildProcess> child_;
    std::optional<shared::process::ExitStatus> status_;
};

}  // namespace test_support
