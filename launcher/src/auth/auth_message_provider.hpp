#pragma once

#include <cstdint>
#include <mutex>
#include <optional>
#include <stop_token>
#include <string>
#include <utility>

#include "error/result.hpp"
#include "tasks/gui_context.hpp"
#include "lang/lang_message.hpp"
#include "runtime/channel.hpp"

namespace launcher::auth {

// The channel between one sign-in and the window: the prompt the window shows, and the offline
// nickname typed in reply. One per sign-in, shared by the task and the accounts state. The window
// calls get_message, is_nickname_requested, clear and set_offline_nickname; the sign-in calls
// set_message, clear and request_offline_nickname. The prompt lock is held only for a copy, an
// assignment or a send, so the window never waits on the sign-in.
class AuthMessageProvider {
public:
    explicit AuthMessageProvider(tasks::GuiContext gui_context);

    AuthMessageProvider(const AuthMessageProvider&) = delete;
    AuthMessageProvider& operator=(const AuthMessageProvider&) = delete;

    // Shows `message` (replacing the previous one) and asks for a repaint. Only AuthMessage and
    // DeviceAuthMessage are prompts; any other message is refused.
    shared::Status set_message(lang::LangMessage message);
    std::optional<lang::LangMessage> get_message() const;
    // Removes the prompt and asks for a repaint; a nickname request stays.
    void clear();

    // Counts a nickname request, asks for a repaint (the request opens the nickname window) and
    // waits for the next nickname; RuntimeError::Cancelled when `token` stops first.
    shared::Result<std::string> request_offline_nickname(const std::stop_token& token);
    bool is_nickname_requested() const;
    // Answers one request.
    void set_offline_nickname(std::string nickname);

private:
    using NicknameChannel = std::pair<shared::runtime::Sender<std::string>, shared::runtime::Receiver<std::string>>;
    AuthMessageProvider(NicknameChannel nicknames, tasks::GuiContext gui_context);

    struct PromptState {
        std::optional<lang::LangMessage> message;
        std::uint32_t nickname_requests = 0;
    };

    mutable std::mutex prompt_mutex_;
    PromptState prompt_;
    // Typed nicknames; the channel is unbounded, so sending never waits.
    shared::runtime::Sender<std::string> nickname_sender_;
    shared::runtime::Receiver<std::string> nickname_receiver_;
    std::mutex receiver_mutex_;  // held by the waiting sign-in for its whole wait
    tasks::GuiContext gui_context_;
};

}  // namespace launcher::auth
