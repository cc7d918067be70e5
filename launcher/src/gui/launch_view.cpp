/*
 * Draws the launch section as a status line, an optional download window and one row of controls
 * chosen from the launch status and the frame's facts. A running game takes precedence over the
 * facts; otherwise they decide between launching and downloading first. Clicks are handed to
 * LaunchState, which is given the actions object where a download is to be started or a pending
 * launch cancelled.
 */
#include "gui/launch_view.hpp"

#include <string>

#include "gui/java_download_view.hpp"
#include "gui/widgets.hpp"
#include "lang/lang_message.hpp"

namespace launcher::gui {

namespace {

using lang::LangMessage;

void label(const LangMessage& message, config::Lang lang) { ImGui::TextUnformatted(message.to_string(lang).c_str()); }

bool button(const LangMessage& message, config::Lang lang) { return ImGui::Button(message.to_string(lang).c_str()); }

// The floating window of a running Java download.
void render_java_download_window(app::JavaState& java, config::Lang lang) {
    const std::string title = window_title(LangMessage::DownloadingJava, lang, "java_download");
    place_floating_window(title);
    // No open flag is passed, so the window has no close button and goes away once the download
    // task is gone.
    ImGui::Begin(title.c_str(), nullptr, kFloatingWindowFlags);
    render_java_download_contents(java, lang);
    ImGui::End();
}

void render_launch_row(app::LaunchState& launch, const app::LaunchFacts& facts, const config::Config& config,
                       shared::runtime::Runtime& runtime) {
    const config::Lang lang = config.lang;
    const bool clicked = big_button_clicked(app::launch_button_text(facts.online, lang), app::launch_enabled(facts));
    // Called on every frame that draws this row, with the click as an argument, and before the
    // status is read, so the lines below show the status it leaves behind.
    launch.press_launch(clicked, facts, config, runtime);
    if (launch.status().get_if<app::LaunchStatus::LaunchFailed>() != nullptr) {
        label(LangMessage::LaunchError, lang);
    } else if (const auto* exited = launch.status().get_if<app::LaunchStatus::ExitedWithCode>()) {
        // Only an exit with a code offers the logs; a failed launch shows just its error text.
        label(LangMessage::process_error_code(exited->code), lang);
        if (button(LangMessage::OpenLogs, lang)) launch.open_logs(config);
    }
}

void render_download_row(app::LaunchState& launch, const app::LaunchFacts& facts, app::LaunchActions& actions, config::Lang lang) {
    // While a launch is waiting for its download, the row offers only to cancel it, and the return
    // skips the download button and its press handler.
    if (launch.launch_after_download()) {
        if (big_button_clicked(LangMessage(LangMessage::CancelLaunch).to_string(lang))) launch.cancel_launch(actions);
        return;
    }
    const bool clicked = big_button_clicked(LangMessage(LangMessage::DownloadAndLaunch).to_string(lang), !app::download_blocked(facts));
    // As in the launch row, the handler runs on each frame the button is drawn, clicked or not.
    launch.press_download_and_launch(clicked, facts, actions);
}

}  // namespace

void render_launch_section(app::LaunchState& launch, const app::LaunchFacts& facts, app::LaunchActions& actions,
                           app::JavaState& java, const config::Config& config, shared::runtime::Runtime& runtime,
                           bool dark_theme) {
    const app::StatusLine java_line = app::java_status_line(facts, dark_theme);
    status_label(java_line.message.to_string(config.lang), java_line.colour);

    // The window's contents read the download's progress bar, so they are drawn only while there
    // is a task.
    if (java.has_download_task()) render_java_download_window(java, config.lang);

    // Must precede the status checks, so that a game that has ended is shown by its outcome in
    // this frame and not as still running.
    launch.collect_finished_game(config);

    // A running game stays in view, and can be killed, whichever instance the row is for.
    if (launch.status().get_if<app::LaunchStatus::GameRunning>() != nullptr) {
        label(LangMessage::Running, config.lang);
        if (button(LangMessage::KillMinecraft, config.lang)) launch.kill_game();
    } else if (app::launch_row(facts) == app::LaunchRow::Launch) {
        render_launch_row(launch, facts, config, runtime);
    } else {
        render_download_row(launch, facts, actions, config.lang);
    }
}

}  // namespace launcher::gui
