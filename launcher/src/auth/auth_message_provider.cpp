#include "auth/auth_message_provider.hpp"

#include <fmt/format.h>

#include "runtime/cancelled.hpp"

namespace launcher::auth {

using lang::LangMessage;

AuthMessageProvider::AuthMessageProvider(gui::GuiContext gui_context) : gui_context_(std::move(gui_context)) {}

shared::Status AuthMessageProvider::set_message(LangMessage message) {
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
        std::lock_guard lock(prompt_mutex_);
        ++prompt_.nickname_requests;
    }
    std::lock_guard receiver(receiver_mutex_);
    auto nickname = nicknames_.receive(token);
    if (!nickname) return shared::runtime::RuntimeError::Cancelled;
    return std::move(*nickname);
}

bool AuthMessageProvider::is_nickname_requested() const {
    std::lock_guard lock(prompt_mutex_);
    return prompt_.nickname_requests != 0;
}

void AuthMessageProvider::set_offline_nickname(std::string nickname) {
    std::lock_guard lock(prompt_mutex_);
    if (prompt_.nickname_requests > 0) --prompt_.nickname_requests;
    nicknames_.send(std::move(nickname));
}

void AuthMessageProvider::NicknameChannel::send(std::string nickname) {
    std::lock_guard lock(mutex_);
    queue_.push_back(std::move(nickname));
    ready_.notify_one();
}

std::optional<std::string> AuthMessageProvider::NicknameChannel::receive(const std::stop_token& token) {
    std::unique_lock lock(mutex_);
    if (!ready_.wait(lock, token, [this] { return !queue_.empty(); })) return std::nullopt;
    std::string nickname = std::move(queue_.front());
    queue_.pop_front();
    return nickname;
}

}  // namespace launcher::auth
