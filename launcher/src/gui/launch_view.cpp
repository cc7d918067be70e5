#include "gui/launch_view.hpp"

#include <algorithm>
#include <cfloat>
#include <string>

#include "gui/fonts.hpp"
#include "gui/java_download_view.hpp"
#include "lang/lang_message.hpp"

namespace launcher::gui {

namespace {

using lang::LangMessage;

constexpr float kBigButtonHeight = 50.0F;
constexpr float kBigButtonTextSize = 20.0F;

void label(const LangMessage& message, config::Lang lang) { ImGui::TextUnformatted(message.to_string(lang).c_str()); }

bool button(const LangMessage& message, config::Lang lang) { return ImGui::Button(message.to_string(lang).c_str()); }

// The floating window of a running Java download. Its identity does not depend on the language,
// so switching the language keeps its place.
void render_java_download_window(app::JavaState& java, config::Lang lang) {
    const std::string title = LangMessage(LangMessage::DownloadingJava).to_string(lang) + "###java_download";
    ImGui::Begin(title.c_str());
    render_java_download_contents(java, lang);
    ImGui::End();
}

void render_launch_row(app::LaunchState& launch, const app::LaunchFacts& facts, const config::Config& config,
                       shared::runtime::Runtime& runtime) {
    const config::Lang lang = config.lang;
    if (launch.status().get_if<app::LaunchStatus::GameRunning>() != nullptr) {
        label(LangMessage::Running, lang);
        if (button(LangMessage::KillMinecraft, lang)) launch.kill_game();
        return;
    }
    const bool clicked = big_button_clicked(app::launch_button_text(facts.online, lang), app::launch_enabled(facts));
    launch.press_launch(clicked, facts, config, runtime);
    if (launch.status().get_if<app::LaunchStatus::LaunchFailed>() != nullptr) {
        label(LangMessage::LaunchError, lang);
    } else if (const auto* exited = launch.status().get_if<app::LaunchStatus::ExitedWithCode>()) {
        label(LangMessage::process_error_code(exited->code), lang);
        if (button(LangMessage::OpenLogs, lang)) launch.open_logs(config);
    }
}

void render_download_row(app::LaunchState& launch, const app::LaunchFacts& facts, app::LaunchActions& actions, config::Lang lang) {
    if (launch.launch_after_download()) {
        if (big_button_clicked(LangMessage(LangMessage::CancelLaunch).to_string(lang))) launch.cancel_launch(actions);
        return;
    }
    const bool clicked = big_button_clicked(LangMessage(LangMessage::DownloadAndLaunch).to_string(lang), !app::download_blocked(facts));
    launch.press_download_and_launch(clicked, facts, actions);
}

}  // namespace

void render_launch_section(app::LaunchState& launch, const app::LaunchFacts& facts, app::LaunchActions& actions,
                           app::JavaState& java, const config::Config& config, shared::runtime::Runtime& runtime,
                           bool dark_theme) {
    const app::StatusLine java_line = app::java_status_line(facts, dark_theme);
    ImGui::PushStyleColor(ImGuiCol_Text, shown_over(java_line.colour, ImGui::GetStyleColorVec4(ImGuiCol_WindowBg)));
    label(java_line.message, config.lang);
    ImGui::PopStyleColor();

    if (java.has_download_task()) render_java_download_window(java, config.lang);

    launch.collect_finished_game(config);

    if (app::launch_row(facts) == app::LaunchRow::Launch) {
        render_launch_row(launch, facts, config, runtime);
    } else {
        render_download_row(launch, facts, actions, config.lang);
    }
}

bool big_button_clicked(std::string_view text, bool enabled) {
    if (!enabled) ImGui::BeginDisabled();
    ImGui::PushID(text.data(), text.data() + text.size());
    const bool clicked = ImGui::Button("##big_button", ImVec2(ImGui::GetContentRegionAvail().x, kBigButtonHeight));
    ImGui::PopID();
    ImFont* face = font(FontStyle::Large);
    const char* end = text.data() + text.size();
    const ImVec2 extent = face->CalcTextSizeA(kBigButtonTextSize, FLT_MAX, 0.0F, text.data(), end);
    const ImVec2 min = ImGui::GetItemRectMin();
    const ImVec2 max = ImGui::GetItemRectMax();
    // The style's text colour with its alpha, so the text fades with a disabled button.
    ImGui::GetWindowDrawList()->AddText(face, kBigButtonTextSize, ImVec2((min.x + max.x - extent.x) / 2, (min.y + max.y - extent.y) / 2),
                                        ImGui::GetColorU32(ImGuiCol_Text), text.data(), end);
    if (!enabled) ImGui::EndDisabled();
    return clicked;
}

ImVec4 shown_over(app::PremultipliedColour colour, const ImVec4& background) {
    const float uncovered = 1.0F - static_cast<float>(colour.alpha) / 255.0F;
    const auto channel = [uncovered](std::uint8_t value, float under) {
        return std::min(1.0F, static_cast<float>(value) / 255.0F + under * uncovered);
    };
    return ImVec4(channel(colour.red, background.x), channel(colour.green, background.y), channel(colour.blue, background.z), 1.0F);
}

}  // namespace launcher::gui
