#include "launcher/launch.hpp"

#include <algorithm>
#include <cstdint>
#include <limits>
#include <optional>
#include <string_view>
#include <system_error>

#include <fmt/format.h>

#include "auth/base.hpp"
#include "launcher/launch_error.hpp"
#include "launcher/process_args.hpp"
#include "logs/logs.hpp"
#include "paths/paths.hpp"
#include "platform/platform.hpp"
#include "utils/quote_debug.hpp"
#include "utils/utf8.hpp"

namespace launcher::launcher {

namespace fs = std::filesystem;
using shared::Error;
using shared::Result;
using shared::version::AuthBackend;

namespace {

constexpr shared::logs::Target kLog{"launcher::launcher::launch"};

constexpr std::string_view kDefaultMemory = "4096M";
constexpr std::uint64_t kDefaultInitialHeap = 512ULL * 1024 * 1024;

// The garbage collector's settings, the same for every game.
constexpr std::string_view kGcOptions[] = {
    "-XX:+UnlockExperimentalVMOptions", "-XX:+UseG1GC",          "-XX:G1NewSizePercent=20",
    "-XX:G1ReservePercent=20",          "-XX:MaxGCPauseMillis=50", "-XX:G1HeapRegionSize=32M",
    "-XX:+DisableExplicitGC",           "-XX:+AlwaysPreTouch",    "-XX:+ParallelRefProcEnabled",
};

// What a masked access token reads as in the log.
constexpr std::string_view kMask = "***";

// A directory or file the command line names, as text; the game could not use a path that is not.
Result<std::string> path_text(const fs::path& path) {
    if (!shared::utils::is_valid_utf8(path.native())) {
        return Error(fmt::format("Path is not valid UTF-8: {}", shared::utils::quote_debug(shared::utils::utf8_lossy(path.native()))));
    }
    return path.native();
}

Error missing_library(const fs::path& path) {
    return Error(LaunchError::MissingLibrary, fmt::format("Missing library {}", shared::utils::utf8_lossy(path.native())));
}

// Every library's jar once, in the list's order, then the client jar, joined by ":".
Result<std::string> build_classpath(const version::CompleteVersionMetadata& metadata, const fs::path& launcher_dir,
                                    const fs::path& libraries_dir, std::string_view os, std::string_view arch) {
    std::vector<std::string> entries;
    for (const auto& library : metadata.get_libraries_with_overrides(os, arch)) {
        const std::optional<fs::path> path = TRY(library.get_library_path(libraries_dir));
        if (!path) continue;  // only classified files, such as natives
        std::error_code error;
        if (!fs::is_regular_file(*path, error)) return missing_library(*path);
        std::string text = shared::utils::utf8_lossy(path->native());
        if (std::find(entries.begin(), entries.end(), text) == entries.end()) entries.push_back(std::move(text));
    }
    const fs::path client_jar = TRY(shared::paths::get_client_jar_path(launcher_dir, metadata.metadata.back().id));
    std::error_code error;
    if (!fs::exists(client_jar, error)) return missing_library(client_jar);
    entries.push_back(shared::utils::utf8_lossy(client_jar.native()));

    std::string classpath;
    for (const std::string& entry : entries) {
        if (!classpath.empty()) classpath += ':';
        classpath += entry;
    }
    return classpath;
}

// The size a memory text names for the JVM, in bytes: digits with an optional k, m or g (either
// case). Nothing for any other text; a size too large to count is the largest count.
std::optional<std::uint64_t> heap_size(std::string_view text) {
    std::uint64_t unit = 1;
    if (!text.empty()) {
        switch (text.back()) {
            case 'k': case 'K': unit = 1024; break;
            case 'm': case 'M': unit = 1024 * 1024; break;
            case 'g': case 'G': unit = 1024 * 1024 * 1024; break;
            default: break;
        }
        if (unit != 1) text.remove_suffix(1);
    }
    if (text.empty()) return std::nullopt;
    constexpr std::uint64_t kMax = std::numeric_limits<std::uint64_t>::max();
    std::uint64_t count = 0;
    for (const char c : text) {
        if (c < '0' || c > '9') return std::nullopt;
        const auto digit = static_cast<std::uint64_t>(c - '0');
        count = count > (kMax - digit) / 10 ? kMax : count * 10 + digit;
    }
    return count > kMax / unit ? kMax : count * unit;
}

// The initial heap: 512 MiB, unless the maximum is smaller, which the JVM would refuse.
std::string initial_heap(std::string_view memory) {
    if (const auto size = heap_size(memory); size && *size < kDefaultInitialHeap) return std::string(memory);
    return "512M";
}

std::string without_dashes(std::string_view uuid) {
    std::string compact;
    for (const char c : uuid) {
        if (c != '-') compact += c;
    }
    return compact;
}

std::string masked(std::string text, std::string_view token) {
    if (token.empty()) return text;
    for (std::size_t at = text.find(token); at != std::string::npos; at = text.find(token, at + kMask.size())) {
        text.replace(at, token.size(), kMask);
    }
    return text;
}

// A list as a diagnostic text: ["a", "b"], each element masked before it is quoted.
auto debug_list(const std::vector<std::string>& items, std::string_view token) {
    return shared::utils::quoted_list(items, [token](const std::string& item) { return masked(item, token); });
}

}  // namespace

std::vector<std::string> LaunchCommand::argv() const {
    std::vector<std::string> all;
    all.reserve(2 + jvm_arguments.size() + game_arguments.size());
    all.push_back(java);
    all.insert(all.end(), jvm_arguments.begin(), jvm_arguments.end());
    all.push_back(main_class);
    all.insert(all.end(), game_arguments.begin(), game_arguments.end());
    return all;
}

Result<LaunchCommand> build_launch_command(const version::CompleteVersionMetadata& metadata, const config::Config& config,
                                           const auth::AuthData& account, bool online, std::string_view os, std::string_view arch,
                                           const auth::AuthSettings& settings) {
    // The agent's backend: the account chosen for the selected instance, which is this one.
    std::optional<AuthBackend> backend;
    if (const config::AuthProfile* profile = config.get_selected_auth_profile()) backend = AuthBackend::from_id(profile->auth_backend_id);

    const fs::path launcher_dir = TRY(config.get_launcher_dir());
    const fs::path instance_dir = TRY(shared::paths::get_instance_dir(launcher_dir, metadata.name));
    const fs::path libraries_dir = TRY(shared::paths::get_libraries_dir(launcher_dir));
    const fs::path natives_dir = TRY(shared::paths::get_natives_dir(launcher_dir, metadata.root().id));

    const std::string classpath = TRY(build_classpath(metadata, launcher_dir, libraries_dir, os, arch));

    const shared::version::AssetIndex asset_index = TRY(metadata.get_asset_index());
    const fs::path assets_dir = TRY(config.get_assets_dir());
    // The texts first: a TRY inside the table's initializer would leak what it built.
    std::string natives_text = TRY(path_text(natives_dir));
    std::string libraries_text = TRY(path_text(libraries_dir));
    std::string instance_text = TRY(path_text(instance_dir));
    std::string assets_text = TRY(path_text(assets_dir));
    const LaunchVariables variables{
        {"natives_directory", std::move(natives_text)},
        {"launcher_name", "java-minecraft-launcher"},
        {"launcher_version", "1.6.84-j"},
        {"classpath", classpath},
        {"classpath_separator", ":"},
        {"library_directory", std::move(libraries_text)},
        {"auth_player_name", account.user_info.username},
        {"version_name", metadata.metadata.back().id},
        {"game_directory", std::move(instance_text)},
        {"assets_root", std::move(assets_text)},
        {"assets_index_name", asset_index.id},
        {"auth_uuid", without_dashes(account.user_info.uuid)},
        {"auth_access_token", account.access_token},
        {"clientid", ""},
        {"auth_xuid", ""},
        {"user_type", online ? "mojang" : "offline"},
        {"version_type", "release"},
        {"resolution_width", "925"},
        {"resolution_height", "530"},
        {"user_properties", "{}"},
    };

    std::string memory;
    if (const auto stored = config.xmx.find(metadata.name); stored != config.xmx.end()) {
        memory = stored->second;
    } else {
        kLog.warn("No Xmx value found for version {}", shared::utils::excerpt(metadata.name));
        memory = kDefaultMemory;
    }

    LaunchCommand command;
    command.instance_dir = instance_dir;
    command.launcher_dir = launcher_dir;
    std::vector<std::string>& jvm = command.jvm_arguments;
    jvm.assign(std::begin(kGcOptions), std::end(kGcOptions));
    jvm.push_back("-Xms" + initial_heap(memory));
    jvm.push_back("-Xmx" + memory);
    jvm.emplace_back("-Duser.language=en");
    jvm.emplace_back("-Dfile.encoding=UTF-8");

    if (online && backend) {
        if (const auto auth_url = auth::get_auth_provider(*backend, settings)->get_auth_url()) {
            const fs::path agent = TRY(shared::paths::get_agent_jar_path(libraries_dir));
            std::error_code error;
            if (!fs::exists(agent, error)) return Error(LaunchError::MissingAuthlibInjector);
            const std::string agent_text = TRY(path_text(agent));
            jvm.insert(jvm.begin(), "-javaagent:" + agent_text + "=" + *auth_url);
        }
    }

    const shared::version::Arguments templates = TRY(metadata.get_arguments());
    const std::vector<std::string> filled_jvm = process_args(templates.jvm, variables, os, arch);
    jvm.insert(jvm.end(), filled_jvm.begin(), filled_jvm.end());
    command.game_arguments = process_args(templates.game, variables, os, arch);

    const auto java = config.java_paths.find(metadata.name);
    if (java == config.java_paths.end()) {
        return Error(LaunchError::JavaPathNotFound, fmt::format("Java path for version {} not found", metadata.name));
    }
    command.java = java->second;
    command.main_class = metadata.metadata.back().main_class;
    return command;
}

std::vector<std::string> describe_launch_command(const LaunchCommand& command, std::string_view access_token) {
    // Masked once more as a whole: quoting could make the token's text appear where it was not.
    return {
        masked(fmt::format("Launching java {} with arguments {}", masked(command.java, access_token),
                           debug_list(command.jvm_arguments, access_token)),
               access_token),
        masked(fmt::format("Main class: {}", masked(command.main_class, access_token)), access_token),
        masked(fmt::format("Game arguments: {}", debug_list(command.game_arguments, access_token)), access_token),
    };
}

Result<shared::process::ChildProcess> start_game(const LaunchCommand& command) {
    using shared::process::Output;
    const fs::path logs_dir = TRY(shared::paths::get_logs_dir(command.launcher_dir));
    return shared::process::spawn(command.argv(), {.working_dir = command.instance_dir,
                                                   .stdin_from = shared::process::Input::Inherit,
                                                   .stdout_to = Output::file(logs_dir / kGameLogName, 0666),
                                                   .stderr_to = Output::to_stdout()});
}

Result<shared::process::ChildProcess> launch(const version::CompleteVersionMetadata& metadata, const config::Config& config,
                                             const auth::AuthData& account, bool online, const auth::AuthSettings& settings) {
    const LaunchCommand command = TRY(build_launch_command(metadata, config, account, online, shared::platform::os_name(),
                                                           shared::platform::arch_name(), settings));
    for (const std::string& line : describe_launch_command(command, account.access_token)) kLog.debug("{}", line);
    return start_game(command);
}

}  // namespace launcher::launcher
