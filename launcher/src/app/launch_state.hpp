#pragma once

// The launch section's state: what its row shows, the watcher of a running game and the two flags
// that press the buttons by themselves, with the section's decisions as plain functions over what
// it reads of the main window's other states (LaunchFacts). The drawing
// (gui::render_launch_section) reads them and calls the methods in the frame's order.

#include <cstdint>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "tasks/background_task.hpp"
#include "app/instance_sync_state.hpp"
#include "app/java_state.hpp"
#include "app/label_colour.hpp"
#include "app/manifest_state.hpp"
#include "app/metadata_state.hpp"
#include "auth/auth_storage.hpp"
#include "auth/settings.hpp"
#include "auth/sign_in_task.hpp"
#include "config/runtime_config.hpp"
#include "error/result.hpp"
#include "tasks/gui_context.hpp"
#include "lang/lang_message.hpp"
#include "launcher/game_process.hpp"
#include "runtime/runtime.hpp"
#include "version/instance_storage.hpp"

namespace launcher::app {

// What the section reads of the other states in one frame.
struct LaunchFacts {
    SharedMetadata metadata;                                 // the selected instance's cached record
    std::optional<version::InstanceStatus> instance_status;  // absent: nothing selected, or unknown to the instance list
    bool busy = false;                                       // an instance-list, metadata or synchronisation task is present
    std::optional<auth::AuthData> account;                   // the usable account (usable_account)
    bool online = false;                                     // is_online
    bool synced = false;                                     // the synchronisation status is Synced
    bool files_checked = false;                              // synchronised this run from `metadata`'s unverified documents
    JavaStatus java_status = JavaStatus::Checking;
    bool java_downloading = false;                           // a Java download task is present
};

// The selected instance's chosen account when the game may use it: confirmed in this run, or
// stored while its service cannot be reached (AuthStatus::Offline).
std::optional<auth::AuthData> usable_account(const config::Config& config, const auth::AuthStorage& accounts,
                                             auth::AuthStatus status);

// The game runs against the account's service while it is being signed in or is signed in.
bool is_online(auth::AuthStatus status);

// The facts from the main window's states; the accounts as the accounts state holds them
// (AuthState::storage and AuthState::status).
LaunchFacts read_launch_facts(const config::Config& config, const version::InstanceStorage& instances,
                              const ManifestState& manifest, const MetadataState& metadata, const InstanceSyncState& sync,
                              const JavaState& java, const auth::AuthStorage& accounts, auth::AuthStatus auth_status);

// Which row the section draws: Launch once Java is installed and the instance up to date, or its
// files were just synchronised from the local documents read after a failed fetch (the game that
// played before still starts; the instance stays outdated).
enum class LaunchRow : std::uint8_t { Launch, DownloadAndLaunch };
LaunchRow launch_row(const LaunchFacts& facts);

// The Launch button: nothing busy, a record and a usable account.
bool launch_enabled(const LaunchFacts& facts);
// "Download and launch" cannot act: something busy, no known selected instance, no usable account,
// or the Java check still running.
bool download_blocked(const LaunchFacts& facts);

// The Launch button's text: "Launch", or "Launch (Offline)" when the game runs offline.
std::string launch_button_text(bool online, config::Lang lang);

struct StatusLine {
    lang::LangMessage message;
    LabelColour colour;
    bool operator==(const StatusLine&) const = default;
};

// The Java line for the selected instance, in the colours of a dark or a light theme.
StatusLine java_status_line(const LaunchFacts& facts, bool dark_theme);

// Every Java line the section can show for the instance `metadata` describes, each once.
std::vector<lang::LangMessage> java_status_lines(const SharedMetadata& metadata);

// What "Download and launch" and "Cancel launch" do to the other states.
class LaunchActions {
public:
    virtual ~LaunchActions() = default;
    // A new synchronisation of the instance, files not forced.
    virtual void schedule_sync(const SharedMetadata& metadata) = 0;
    // Cancels the synchronisation's token, when a synchronisation task is present.
    virtual void cancel_sync() = 0;
    // Downloads the Java the instance needs.
    virtual void download_java(const SharedMetadata& metadata) = 0;
    // Cancels the Java download's token, when a download task is present.
    virtual void cancel_java_download() = 0;
};

// The actions on the main window's synchronisation and Java states, for one frame.
class StateLaunchActions final : public LaunchActions {
public:
    StateLaunchActions(shared::runtime::Runtime& runtime, const config::Config& config, const tasks::GuiContext& gui_context,
                       InstanceSyncState& sync, JavaState& java)
        : runtime_(runtime), config_(config), gui_context_(gui_context), sync_(sync), java_(java) {}

    void schedule_sync(const SharedMetadata& metadata) override { sync_.schedule_sync(runtime_, metadata, false, config_, gui_context_); }
    void cancel_sync() override { sync_.cancel(); }
    void download_java(const SharedMetadata& metadata) override { java_.download_java(runtime_, JavaTarget::of(*metadata), config_); }
    void cancel_java_download() override { java_.cancel_download(); }

private:
    shared::runtime::Runtime& runtime_;
    const config::Config& config_;
    const tasks::GuiContext& gui_context_;
    InstanceSyncState& sync_;
    JavaState& java_;
};

// What the Launch row shows under (or instead of) its button.
struct LaunchStatus {
    struct Idle {
        bool operator==(const Idle&) const = default;
    };
    // The game runs: "Running..." and "Kill Minecraft" in place of the button, whichever
    // instance is selected, until the game ends.
    struct GameRunning {
        ::launcher::launcher::SharedGame game;
        std::string instance;  // the instance the game was started from
        bool operator==(const GameRunning&) const = default;
    };
    // "Error launching".
    struct LaunchFailed {
        bool operator==(const LaunchFailed&) const = default;
    };
    // "Process exited with code: <code>" and "Open logs folder"; "-1" when a signal ended the game.
    struct ExitedWithCode {
        std::string code;
        bool operator==(const ExitedWithCode&) const = default;
    };

    std::variant<Idle, GameRunning, LaunchFailed, ExitedWithCode> value;
    bool operator==(const LaunchStatus&) const = default;

    template <class T>
    const T* get_if() const { return std::get_if<T>(&value); }
};

// One per main window, used on its thread only.
class LaunchState {
public:
    // `launch_on_start` is the command line's launch switch. `settings` name the account services,
    // whose addresses the authentication agent gets.
    LaunchState(tasks::GuiContext gui_context, bool launch_on_start, auth::AuthSettings settings = {});

    const LaunchStatus& status() const { return status_; }
    bool launch_after_download() const { return launch_after_download_; }
    // The instance whose game runs, if one does.
    std::optional<std::string> running_instance() const;
    bool launch_on_start() const { return launch_on_start_; }
    // A watcher runs, or its result waits to be collected.
    bool is_watching() const { return watcher_.has_value(); }

    // The frame's step after the Java line: collects a game that has ended. An exit code 0 (or a
    // watcher that failed) closes the window when the launcher hides itself during the game, so
    // the program ends with status 0, and otherwise returns to Idle; any other end shows its code.
    void collect_finished_game(const config::Config& config);

    // --- The Launch row ---

    // The big button, drawn whenever the game is not running: fires when clicked, or, enabled,
    // by itself while a launch flag is set. Firing clears both flags and starts the game; a
    // failure is logged and shows "Error launching". A started game hides the window when the
    // configuration says so and is watched on `runtime`.
    void press_launch(bool clicked, const LaunchFacts& facts, const config::Config& config, shared::runtime::Runtime& runtime);
    // "Kill Minecraft": SIGKILL, and waits until the game is reaped; the watcher reports the end.
    void kill_game();
    // "Open logs folder": the launcher's logs directory with the system's handler; a failure is logged.
    void open_logs(const config::Config& config) const;

    // --- The Download-and-launch row ---

    // Another instance was selected, or the selection cleared: a launch armed by "Download and
    // launch" was for the instance selected then, and ends (its synchronisation is cancelled by
    // the selection change), so the row shows "Download and launch" at once.
    void end_pending_launch() { launch_after_download_ = false; }
    // "Cancel launch": clears the launch-after-download flag and cancels the synchronisation and
    // the Java download.
    void cancel_launch(LaunchActions& actions);
    // "Download and launch": pressed when clicked, or by itself while the start-up flag is set,
    // unless blocked. Sets the launch-after-download flag and, with the instance's record, starts
    // the synchronisation (unless synchronised) and the Java download (when Java is missing and
    // none runs).
    void press_download_and_launch(bool clicked, const LaunchFacts& facts, LaunchActions& actions);

private:
    void fire(const LaunchFacts& facts, const config::Config& config, shared::runtime::Runtime& runtime);

    tasks::GuiContext gui_context_;
    auth::AuthSettings settings_;
    LaunchStatus status_;
    std::optional<tasks::BackgroundTask<shared::Result<shared::process::ExitStatus>>> watcher_;
    bool launch_after_download_ = false;
    bool launch_on_start_;
};

}  // namespace launcher::app
