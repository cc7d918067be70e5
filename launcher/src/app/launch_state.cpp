/*
 * Turns the main window's other states into one LaunchFacts snapshot and decides from it alone
 * which row, button state and Java line to show. Starting a game goes through flags: "Download and
 * launch" arms launch_after_download_ and starts the tasks, and on a later frame press_launch sees
 * the flag and fires. fire stores the game in status_ and its watcher in watcher_.
 * collect_finished_game later takes the watcher's result and replaces GameRunning with the
 * outcome.
 */
#include "app/launch_state.hpp"

#include <algorithm>
#include <array>
#include <memory>

#include "launcher/launch.hpp"
#include "logs/logs.hpp"
#include "paths/paths.hpp"
#include "platform/platform.hpp"

namespace launcher::app {

using lang::LangMessage;
using shared::process::ExitStatus;

namespace {

constexpr shared::logs::Target kLog{"launcher::app::launch_state"};

// The text the row shows for an end other than exit code 0.
std::string exit_code_text(const ExitStatus& status) {
    return status.code ? std::to_string(*status.code) : "-1";
}

// Checking is left out because its answer is still pending, and Installed because nothing is
// missing. The two failure statuses count, so pressing the button again retries a failed download.
bool java_download_helps(JavaStatus status) {
    return status == JavaStatus::NotInstalled || status == JavaStatus::DownloadError || status == JavaStatus::NoConnection;
}

}  // namespace

std::optional<auth::AuthData> usable_account(const config::Config& config, const auth::AuthStorage& accounts,
                                             auth::AuthStatus status) {
    const config::AuthProfile* profile = config.get_selected_auth_profile();
    if (profile == nullptr) return std::nullopt;
    auto found = accounts.get_by_id(profile->auth_backend_id, profile->username);
    // With an unconfirmed account the status decides: Authorizing gives nothing, so both buttons
    // stay disabled until the sign-in is settled, while Offline lets the stored data through.
    if (!found || (!found->confirmed && status != auth::AuthStatus::Offline)) return std::nullopt;
    return std::move(found->auth_data);
}

bool is_online(auth::AuthStatus status) {
    return status == auth::AuthStatus::Authorizing || status == auth::AuthStatus::Authorized;
}

LaunchFacts read_launch_facts(const config::Config& config, const version::InstanceStorage& instances,
                              const ManifestState& manifest, const MetadataState& metadata, const InstanceSyncState& sync,
                              const JavaState& java, const auth::AuthStorage& accounts, auth::AuthStatus auth_status) {
    LaunchFacts facts;
    facts.metadata = metadata.get_version_metadata(config);
    if (config.selected_instance_name) {
        // An instance name the list does not know leaves instance_status empty, which
        // download_blocked treats like no selection.
        if (const auto instance = instances.get_instance(*config.selected_instance_name)) facts.instance_status = instance->status;
    }
    facts.busy = manifest.is_fetching() || metadata.is_fetching() || sync.is_syncing();
    facts.account = usable_account(config, accounts, auth_status);
    facts.online = is_online(auth_status);
    facts.synced = sync.status() == InstanceSyncStatus::Synced;
    // Reads facts.metadata, so it must come after the metadata has been filled in above.
    facts.files_checked = sync.checked_unverified(facts.metadata);
    facts.java_status = java.status();
    facts.java_downloading = java.has_download_task();
    return facts;
}

LaunchRow launch_row(const LaunchFacts& facts) {
    // Example: an outdated instance with files_checked set and Java Installed gets the Launch row;
    // the same instance with Java NotInstalled gets DownloadAndLaunch.
    const bool in_step = facts.instance_status == version::InstanceStatus::UpToDate || facts.files_checked;
    return facts.java_status == JavaStatus::Installed && in_step ? LaunchRow::Launch : LaunchRow::DownloadAndLaunch;
}

// Also guards fire, which dereferences the metadata and the account without testing them. Java and
// the instance's status are not looked at here; launch_row covers those.
bool launch_enabled(const LaunchFacts& facts) { return !facts.busy && facts.metadata && facts.account; }

// Missing metadata does not block, so press_download_and_launch has to test for it itself. While
// Java is Checking it is not yet known whether a download is needed.
bool download_blocked(const LaunchFacts& facts) {
    return facts.busy || !facts.instance_status || !facts.account || facts.java_status == JavaStatus::Checking;
}

std::string launch_button_text(bool online, config::Lang lang) {
    const std::string launch = LangMessage(LangMessage::Launch).to_string(lang);
    if (online) return launch;
    return launch + " (" + LangMessage(LangMessage::Offline).to_string(lang) + ")";
}

StatusLine java_status_line(const LaunchFacts& facts, bool dark_theme) {
    const LabelColour neutral = kCyan.pick(dark_theme);
    if (!facts.metadata) return {LangMessage::UnknownJavaVersion, neutral};
    const std::string version = facts.metadata->get_java_version();
    switch (facts.java_status) {
        case JavaStatus::Checking: return {LangMessage::CheckingJava, neutral};
        case JavaStatus::NotInstalled:
            // The download flag matters only under NotInstalled; every other status shows its own
            // line whether or not a task is present.
            if (facts.java_downloading) return {LangMessage::DownloadingJava, neutral};
            return {LangMessage::need_java(version), kPaleYellow.pick(dark_theme)};
        case JavaStatus::Installed: return {LangMessage::java_installed(version), kGreen.pick(dark_theme)};
        case JavaStatus::DownloadError: return {LangMessage::UnknownErrorDownloadingJava, kRed.pick(dark_theme)};
        case JavaStatus::NoConnection: return {LangMessage::NoConnectionToJavaServer, kYellow.pick(dark_theme)};
    }
    // Reached only by a value outside the enumerators. Leaving out a default case lets compilers
    // warn when a new status has no line.
    return {LangMessage::UnknownJavaVersion, neutral};
}

// Runs java_status_line over each status with and without a download, ten combinations, and keeps
// the first of each equal message. With metadata that leaves at most six, since only NotInstalled
// has two lines; without it, just UnknownJavaVersion.
std::vector<LangMessage> java_status_lines(const SharedMetadata& metadata) {
    // Kept by hand: a status added to JavaStatus must be added here too, or its line is missing
    // from the result.
    constexpr std::array kJavaStatuses{JavaStatus::Checking, JavaStatus::NotInstalled, JavaStatus::Installed, JavaStatus::DownloadError,
                                       JavaStatus::NoConnection};
    std::vector<LangMessage> messages;
    for (const JavaStatus status : kJavaStatuses) {
        for (const bool downloading : {false, true}) {
            // The theme passed is arbitrary, as only the message is kept and the colour is
            // dropped.
            const LangMessage message =
                java_status_line({.metadata = metadata, .java_status = status, .java_downloading = downloading}, true).message;
            if (std::ranges::find(messages, message) == messages.end()) messages.push_back(message);
        }
    }
    return messages;
}

LaunchState::LaunchState(tasks::GuiContext gui_context, bool launch_on_start, auth::AuthSettings settings)
    : gui_context_(std::move(gui_context)), settings_(std::move(settings)), launch_on_start_(launch_on_start) {}

void LaunchState::collect_finished_game(const config::Config& config) {
    std::optional<tasks::BackgroundTaskResult<shared::Result<ExitStatus>>> result = take_finished(watcher_);
    if (!result) return;

    // Stays empty when the task did not finish or the watcher returned an error; both then take
    // the same path as exit code 0.
    std::optional<ExitStatus> ended;
    if (result->is_finished()) {
        if (result->value().ok()) {
            ended = *result->value();
        } else {
            kLog.warn("Error watching Minecraft:\n{}", result->value().error().full_description());
        }
    }
    // Exit code 1, for example, shows "1". Returning here skips the Close below, so the launcher
    // stays open to show the code even when it is set to hide.
    if (ended && !ended->success()) {
        status_ = LaunchStatus{LaunchStatus::ExitedWithCode{exit_code_text(*ended)}};
        return;
    }
    status_ = LaunchStatus{LaunchStatus::Idle{}};
    // Leaving the event loop as closing the window does: every task is cancelled and the program
    // ends normally, with status 0.
    if (config.hide_launcher_after_launch) gui_context_.send(tasks::Close{});
}

void LaunchState::press_launch(bool clicked, const LaunchFacts& facts, const config::Config& config,
                               shared::runtime::Runtime& runtime) {
    // A running game blocks a second start. While the button is disabled the flags are left set,
    // so an armed launch fires on the first frame that enables it.
    if (status_.get_if<LaunchStatus::GameRunning>() != nullptr || !launch_enabled(facts)) return;
    if (clicked || launch_after_download_ || launch_on_start_) fire(facts, config, runtime);
}

void LaunchState::fire(const LaunchFacts& facts, const config::Config& config, shared::runtime::Runtime& runtime) {
    // Cleared first: a launch that fails is not tried again by itself.
    launch_after_download_ = false;
    launch_on_start_ = false;
    auto started = launcher::launch(*facts.metadata, config, *facts.account, facts.online, settings_);
    if (!started) {
        kLog.error("Error launching Minecraft:\n{}", started.error().full_description());
        status_ = LaunchStatus{LaunchStatus::LaunchFailed{}};
        return;
    }
    // Shared because two holders need the game: the watcher's task on the runtime, and status_,
    // through which kill_game reaches it.
    auto game = std::make_shared<launcher::RunningGame>(std::move(started).value());
    if (config.hide_launcher_after_launch) gui_context_.send(tasks::SetVisible{false});
    // The repaint follows the stored result, so the frame it causes finds the game's end.
    watcher_.emplace(tasks::BackgroundTask<shared::Result<ExitStatus>>::with_callback(
        [game, context = gui_context_](shared::runtime::TaskContext task) { return launcher::watch_game(*game, context, task.stop_token()); },
        runtime, [context = gui_context_] { context.request_repaint(); }));
    // The game is moved only now, after the watcher's lambda has captured its own copy of the
    // pointer.
    status_ = LaunchStatus{LaunchStatus::GameRunning{std::move(game), facts.metadata->name}};
}

std::optional<std::string> LaunchState::running_instance() const {
    if (const auto* running = status_.get_if<LaunchStatus::GameRunning>()) return running->instance;
    return std::nullopt;
}

// Leaves status_ at GameRunning; the change comes through collect_finished_game, where an end
// without an exit code is shown as "-1".
void LaunchState::kill_game() {
    if (const auto* running = status_.get_if<LaunchStatus::GameRunning>()) running->game->kill();
}

void LaunchState::open_logs(const config::Config& config) const {
    // The lambda gives TRY a Status-returning function to leave early from, so a failure at any of
    // the three steps reaches the single log line below.
    const auto opened = [&]() -> shared::Status {
        const std::filesystem::path launcher_dir = TRY(config.get_launcher_dir());
        const std::filesystem::path logs_dir = TRY(shared::paths::get_logs_dir(launcher_dir));
        return shared::platform::open_url(logs_dir.native());
    }();
    if (!opened) kLog.error("Error opening the logs folder:\n{}", opened.error().full_description());
}

void LaunchState::cancel_launch(LaunchActions& actions) {
    launch_after_download_ = false;
    actions.cancel_java_download();
    actions.cancel_sync();
}

void LaunchState::press_download_and_launch(bool clicked, const LaunchFacts& facts, LaunchActions& actions) {
    if (download_blocked(facts) || !(clicked || launch_on_start_)) return;
    // Used up by the first press that gets through; otherwise the row would press itself again on
    // the frame after "Cancel launch".
    launch_on_start_ = false;
    launch_after_download_ = true;
    if (!facts.metadata) return;
    if (!facts.synced) actions.schedule_sync(facts.metadata);
    // Independent of the synchronisation above, so one press can start both. With Java Installed
    // and files not synced, only the synchronisation starts; a download already present is left to
    // run.
    if (!facts.java_downloading && java_download_helps(facts.java_status)) actions.download_java(facts.metadata);
}

}  // namespace launcher::app
