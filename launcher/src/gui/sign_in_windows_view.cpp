#include "gui/sign_in_windows_view.hpp"

#include <cmath>
#include <string>

#include <imgui.h>

#include "gui/image_cache.hpp"
#include "gui/layout.hpp"
#include "gui/widgets.hpp"

namespace launcher::gui {

namespace {

using lang::LangMessage;

constexpr float kFieldWidth = 200.0F;

// A row: the label, then the text field.
void labelled_field(const char* label, const char* id, std::string& text, TextFieldKind kind = TextFieldKind::Plain) {
    ImGui::AlignTextToFramePadding();
    ImGui::TextUnformatted(label);
    ImGui::SameLine();
    ImGui::SetNextItemWidth(kFieldWidth);
    text_field(id, text, kind);
}

void render_backend_type_selector(app::AuthState& state, config::Lang lang) {
    const std::string current = state.get_type_display_name(state.add_account_backend_type(), lang);
    if (!ImGui::BeginCombo("##backend_type", current.c_str())) return;
    for (const app::AuthBackendType type : app::kAuthBackendTypes) {
        if (ImGui::Selectable(state.get_type_display_name(type, lang).c_str(), type == state.add_account_backend_type())) {
            state.choose_backend_type(type);
        }
    }
    ImGui::EndCombo();
}

void render_add_account_contents(app::AuthState& state, const config::Config& config, shared::runtime::Runtime& runtime) {
    ImGui::TextUnformatted(LangMessage(LangMessage::SelectAccount).to_string(config.lang).c_str());
    render_backend_type_selector(state, config.lang);
    // The kind as it stands after the selector, so a kind picked now shows its inputs now.
    app::AccountInputs& inputs = state.inputs();
    switch (state.add_account_backend_type()) {
        case app::AuthBackendType::ElyBy:
            labelled_field("Client ID:", "##client_id", inputs.elyby_client_id);
            labelled_field("Client Secret:", "##client_secret", inputs.elyby_client_secret, TextFieldKind::Masked);
            break;
        case app::AuthBackendType::Telegram:
            labelled_field("Auth Base URL:", "##auth_base_url", inputs.telegram_auth_base_url);
            break;
        case app::AuthBackendType::Microsoft:
        case app::AuthBackendType::Offline:
            break;
    }
    if (ImGui::Button(LangMessage(LangMessage::AddAndAuthenticate).to_string(config.lang).c_str())) {
        state.add_and_authenticate(config, runtime);
    }
}

// The QR code of the prompt's link, as large as it is or as the largest floating window leaves room
// for: the window's title bar, padding and rows above the code, and the "Cancel" row below it.
void render_qr_code(app::AuthState& state, const std::string& url) {
    const std::vector<std::uint8_t>& png = state.qr_code_png(url);
    if (png.empty()) return;  // too long for a QR code: the link is still there
    const float above = ImGui::GetCursorScreenPos().y - ImGui::GetWindowPos().y;
    const float below = ImGui::GetFrameHeightWithSpacing() + ImGui::GetStyle().WindowPadding.y;
    // Whole points: a fraction past the main window's height would give the window a scroll bar.
    const ImVec2 room(std::floor(floating_content_width()), std::floor(floating_window_max_size().y - above - below));
    image_from_bytes(kAuthQrImageName, png, room);
}

}  // namespace

void render_sign_in_button(app::AuthState& state, const config::Config& config, shared::runtime::Runtime& runtime,
                           const app::AuthBackend& backend) {
    if (big_button_clicked(state.sign_in_button_label(backend, config.lang), state.sign_in_button_enabled())) {
        state.sign_in_with(config, runtime, backend);
    }
}

void render_add_account_window(app::AuthState& state, const config::Config& config, shared::runtime::Runtime& runtime) {
    if (!state.add_account_window_open()) return;
    bool open = true;
    const std::string title = window_title(LangMessage::AddAccount, config.lang, "add_account");
    place_floating_window(title);
    if (ImGui::Begin(title.c_str(), &open, kFloatingWindowFlags)) {
        render_add_account_contents(state, config, runtime);
    }
    ImGui::End();
    if (!open) state.close_add_account_window();
}

void render_authorization_window(const LangMessage& prompt, app::AuthState& state, config::Config& config,
                                 shared::runtime::Runtime& runtime) {
    const std::string title = window_title(LangMessage::Authorization, config.lang, "authorization");
    place_floating_window(title);
    if (ImGui::Begin(title.c_str(), nullptr, kFloatingWindowFlags)) {
        ImGui::TextUnformatted(prompt.to_string(config.lang).c_str());
        hyperlink(prompt.url(), prompt.url(), floating_content_width());
        render_qr_code(state, prompt.url());
        if (ImGui::Button(LangMessage(LangMessage::Cancel).to_string(config.lang).c_str())) state.abandon_sign_in(config, runtime);
    }
    ImGui::End();
}

void render_nickname_window(app::AuthState& state, config::Config& config, shared::runtime::Runtime& runtime) {
    bool open = true;  // opened anew on every frame
    const std::string title = window_title(LangMessage::Authorization, config.lang, "offline_nickname");
    place_floating_window(title);
    if (ImGui::Begin(title.c_str(), &open, kFloatingWindowFlags)) {
        const std::string label = LangMessage(LangMessage::EnterNickname).to_string(config.lang);
        centre_next_item(ImGui::CalcTextSize(label.c_str()).x + ImGui::GetStyle().ItemSpacing.x + kFieldWidth);
        ImGui::AlignTextToFramePadding();
        ImGui::TextUnformatted(label.c_str());
        ImGui::SameLine();
        ImGui::SetNextItemWidth(kFieldWidth);
        text_field("##nickname", state.inputs().offline_nickname);
        // Judged on the text as this frame's editing left it.
        DisabledRegion disabled(!state.can_send_nickname());
        if (centred_button(LangMessage(LangMessage::AddAccount).to_string(config.lang))) state.send_offline_nickname();
    }
    ImGui::End();
    if (!open) state.abandon_sign_in(config, runtime);
}

}  // namespace launcher::gui
