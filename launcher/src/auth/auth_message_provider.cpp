/*
 * Carries a sign-in's prompt to the window through state guarded by one mutex, and a typed
 * nickname back through a channel. A request raises a counter under the prompt lock, releases that
 * lock and only then blocks on the channel; the answer lowers the counter and sends.
 */
#include "auth/auth_message_provider.hpp"

#include <fmt/format.h>

#include "runtime/cancelled.hpp"

namespace launcher::auth {

using lang::LangMessage;

// Delegates so that the sender and the receiver come from the same channel() call.
AuthMessageProvider::AuthMessageProvider(tasks::GuiContext gui_context)
    : AuthMessageProvider(shared::runtime::channel<std::string>(), std::move(gui_context)) {}

AuthMessageProvider::AuthMessageProvider(NicknameChannel nicknames, tasks::GuiContext gui_context)
    : nickname_sender_(std::move(nicknames.first)),
      nickname_receiver_(std::move(nicknames.second)),
      gui_context_(std::move(gui_context)) {}

shared::Status AuthMessageProvider::set_message(LangMessage message) {
    // Checked before anything is changed, so a refused message leaves the current prompt in place.
    if (message.kind() != LangMessage::AuthMessage && message.kind() != LangMessage::DeviceAuthMessage) {
        return shared::Error(fmt::format("Expected AuthMessage, got {}", message.debug_string()));
    }
    std::lock_guard lock(prompt_mutex_);
    prompt_.message = std::move(message);
    gui_context_.request_repaint();
    return {};
}

std::optional<LangMessage> AuthMessageProvider::get_message() const {
    std::lock_guard lock(prompt_mutex_);
    return prompt_.message;
}

void AuthMessageProvider::clear() {
    std::lock_guard lock(prompt_mutex_);
    prompt_.message.reset();
    gui_context_.request_repaint();
}

shared::Result<std::string> AuthMessageProvider::request_offline_nickname(const std::stop_token& token) {
    {
        // The request opens the nickname window: the window must draw a frame to show it.
        std::lock_guard lock(prompt_mutex_);
        ++prompt_.nickname_requests;
        gui_context_.request_repaint();
    }
    // Taken after the prompt lock is released: set_offline_nickname needs that lock to send, so
    // holding it during the wait would block the answer being waited for.
    std::lock_guard receiver(receiver_mutex_);
    auto nickname = nickname_receiver_.recv(token);
    if (!nickname) return shared::runtime::RuntimeError::Cancelled;
    return std::move(*nickname);
}

bool AuthMessageProvider::is_nickname_requested() const {
    std::lock_guard lock(prompt_mutex_);
    return prompt_.nickname_requests != 0;
}

void AuthMessageProvider::set_offline_nickname(std::string nickname) {
    std::lock_guard lock(prompt_mutex_);
    // The count is unsigned: without the check, an answer at 0 would wrap it to its largest value.
    if (prompt_.nickname_requests > 0) --prompt_.nickname_requests;
    nickname_sender_.send(std::move(nickname));
}

}  // namespace launcher::auth
