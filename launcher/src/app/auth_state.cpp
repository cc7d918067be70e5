/*
 * Tracks how far the sign-in of the currently chosen account has got, and runs at most one tracked
 * sign-in task at a time. begin_section() notices that the choice differs from the last one
 * handled and passes it to on_instance_changed(), which shows a known state or starts a
 * validation. start_sign_in() launches the task, and update() later takes its result, stores and
 * selects the account on success, and sets the status. Two per-account records steer this:
 * remembered failures stop a validation from repeating by itself, and waiting marks stop a
 * validation from prompting the player. Both are cleared when the player chooses the account
 * again.
 */
#include "app/auth_state.hpp"

#include <algorithm>

#include <fmt/format.h>

#include "auth/base.hpp"
#include "logs/logs.hpp"
#include "utils/qr_code.hpp"
#include "utils/siphash.hpp"

namespace launcher::app {

using config::AuthProfile;
using config::Config;
using lang::LangMessage;

namespace {

constexpr shared::logs::Target kLog{"launcher::app::auth_state"};

// A failed save is only logged, so callers carry on with the configuration they have in memory.
void log_config_save(const shared::Status& saved) {
    if (!saved) kLog.error("Failed to save the configuration:\n{}", saved.error().full_description());
}

// Returns a copy, not the pointer, so a caller can still use the account after changing or
// clearing the selection, as remove_account() does.
std::optional<AuthProfile> chosen_account(const Config& config) {
    const AuthProfile* chosen = config.get_selected_auth_profile();
    return chosen != nullptr ? std::optional(*chosen) : std::nullopt;
}

// Removes one account from a map, and its backend's entry when that was the last account.
void forget(auth::AuthStorage::Accounts& accounts, const AuthProfile& profile) {
    // A backend without an entry leaves the map as it is. The inner erase does not disturb this
    // iterator, so it can still be used to remove the emptied backend.
    const auto backend = accounts.find(profile.auth_backend_id);
    if (backend == accounts.end()) return;
    backend->second.erase(profile.username);
    if (backend->second.empty()) accounts.erase(backend);
}

LabelColour status_colour(AuthStatus status, bool dark_theme) {
    switch (status) {
        case AuthStatus::Authorizing:
            return kCyan.pick(dark_theme);
        case AuthStatus::Authorized:
            return kGreen.pick(dark_theme);
        case AuthStatus::Error:
            return kRed.pick(dark_theme);
        case AuthStatus::Offline:
            return kYellow.pick(dark_theme);
        case AuthStatus::Timeout:
            return kMagenta.pick(dark_theme);
    }
    // Reached only by a value outside the enumerators; it yields a default colour.
    return {};
}

// An empty result means the name needs no remark, which is the case for an authorized account.
std::optional<LangMessage> status_text(AuthStatus status) {
    switch (status) {
        case AuthStatus::Authorizing:
            return LangMessage::Authorizing;
        case AuthStatus::Authorized:
            return std::nullopt;
        case AuthStatus::Error:
            return LangMessage::UnknownAuthError;
        case AuthStatus::Offline:
            return LangMessage::Offline;
        case AuthStatus::Timeout:
            return LangMessage::AuthTimeout;
    }
    return std::nullopt;
}

}  // namespace

// Length and alphabet must both fit: "ab" fails with 2 characters, "Player_1" passes with 8. Bytes
// of non-ASCII letters fall outside all the ranges, so such names are refused.
bool is_valid_nickname(std::string_view nickname) {
    const auto allowed = [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
    };
    // Every allowed character is one byte, so the length in bytes is the length in characters.
    return nickname.size() >= 3 && nickname.size() <= 16 && std::all_of(nickname.begin(), nickname.end(), allowed);
}

std::string account_tag(std::string_view backend_id) {
    std::vector<std::uint8_t> bytes(backend_id.begin(), backend_id.end());
    bytes.push_back(0xFF);  // the end mark of a text
    // The hex number is not padded, so leading zeros are lost before the cut: a hash of 0x01234567
    // prints as 1234567 and gives "1234". A very small hash gives a tag shorter than four digits.
    return fmt::format("{:X}", utils::siphash13(bytes)).substr(0, 4);
}

// An authorized "Steve" stays "Steve"; in any other known state the translated status follows in
// brackets, as in "Steve (...)".
ColouredText get_combobox_text(std::string_view username, AuthStatus status, config::Lang lang, bool dark_theme) {
    std::string text(username);
    if (const auto message = status_text(status)) text += " (" + message->to_string(lang) + ")";
    return ColouredText{std::move(text), status_colour(status, dark_theme)};
}

// The message provider is built from the member gui_context_, because the parameter has already
// been moved from. Members are initialised in declaration order, so gui_context_ must stay
// declared before auth_message_provider_.
AuthState::AuthState(const Config& config, tasks::GuiContext gui_context, auth::AuthSettings settings)
    : gui_context_(std::move(gui_context)),
      settings_(std::move(settings)),
      auth_message_provider_(std::make_shared<auth::AuthMessageProvider>(gui_context_)),
      auth_storage_(auth::AuthStorage::load(config)) {}

void AuthState::update(shared::runtime::Runtime& runtime, Config& config) {
    std::optional<tasks::BackgroundTaskResult<auth::AuthResult>> taken = take_finished(auth_task_);
    if (!taken) return;
    // The sign-in is over, so whatever it was showing or asking the player goes away, whether it
    // succeeded, failed or was cancelled.
    auth_message_provider_->clear();
    auth_task_validated_.reset();
    if (taken->is_cancelled()) {
        // A cancelled task says nothing about the account, so no outcome is remembered and nothing
        // is stored.
        status_ = AuthStatus::Authorizing;
        return;
    }

    const auth::AuthResult result = std::move(*taken).value();
    // A result belongs to the instance it was started for, whatever is selected now.
    const bool for_selected = result.instance == config.selected_instance_name;
    if (result.status == AuthStatus::Authorized && result.auth_data) {
        AuthProfile profile{.auth_backend_id = result.backend.get_id(), .username = result.auth_data->user_info.username};
        // Cleared under the key that was validated, because the returned user name may differ from
        // it; store_account() clears only the records of the returned name.
        if (result.validated) set_validation_outcome(*result.validated, std::nullopt);
        store_account(config, result.backend, *result.auth_data);
        if (for_selected) {
            log_config_save(config.set_selected_auth_profile(std::move(profile)));
        } else if (result.instance) {
            // The player has moved to another instance meanwhile, so the account is assigned to
            // the instance that asked for it and the current choice stays. A sign-in started with
            // no instance, ending after one was selected, only stores the account.
            log_config_save(config.set_auth_profile(*result.instance, std::move(profile)));
        }
        add_account_window_open_ = false;
    } else if (result.validated) {
        // Remembered under the key the account was chosen with, so that re-evaluating that account
        // below, or at any later change, shows the outcome instead of validating it again.
        set_validation_outcome(*result.validated, result.status);
    }
    // The status is the chosen account's own. A success has just made its account the chosen one;
    // a failure belongs to the account it validated (none for an interactive sign-in), which may
    // no longer be the chosen one: then the chosen account is looked at afresh.
    const bool for_chosen =
        for_selected && (result.status == AuthStatus::Authorized || result.validated == chosen_account(config));
    // After a failed interactive sign-in with no account chosen, both sides of the comparison are
    // empty, so the failure is shown. With an account chosen they differ, and that account's own
    // state is restored instead.
    if (for_chosen) {
        status_ = result.status;
    } else {
        on_instance_changed(config, runtime);
    }
}

// Writes the account to both maps, replacing older data for the same name. The confirmed entry
// lets on_instance_changed() report it as authorized without another validation.
void AuthState::store_account(const Config& config, const AuthBackend& backend, const auth::AuthData& account) {
    const std::string id = backend.get_id();
    const std::string& user = account.user_info.username;
    auth_storage_.confirmed_accounts[id].insert_or_assign(user, account);
    auth_storage_.stored_accounts[id].insert_or_assign(user, account);
    auth_storage_.save(config);
    ask_again_for({.auth_backend_id = id, .username = user});
}

AccountsRow AuthState::begin_section(Config& config, shared::runtime::Runtime& runtime, const std::optional<AuthBackend>& prescribed) {
    // Read before the automatic choice below, so in that frame it is still empty; the next call
    // sees the new account differ from last_auth_profile_ and handles it.
    const std::optional<AuthProfile> chosen = chosen_account(config);
    if (!chosen && prescribed) {
        // Any known account of the backend will do; the new choice is handled on the next frame.
        const std::vector<std::string> names = auth_storage_.get_id_nicknames(prescribed->get_id());
        if (!names.empty()) log_config_save(config.set_selected_auth_profile({.auth_backend_id = prescribed->get_id(), .username = names.front()}));
    }
    // Accounts are compared, not instances: switching between two instances that use the same
    // account keeps the status and starts nothing.
    if (chosen != last_auth_profile_) {
        on_instance_changed(config, runtime);
        last_auth_profile_ = chosen;
    }

    // The chosen account is read again because the steps above may have selected one or cleared
    // one that is no longer stored.
    AccountsRow row{.form = AccountsRow::Form::AllAccounts,
                    .prescribed = prescribed,
                    .chosen = chosen_account(config),
                    .instance_selected = config.selected_instance_name.has_value()};
    if (prescribed) {
        // With a prescribed backend, a list makes sense only if it has accounts; otherwise the row
        // offers a sign-in button.
        row.form = backend_accounts(*prescribed).empty() ? AccountsRow::Form::SignInButton : AccountsRow::Form::BackendAccounts;
    }
    return row;
}

// Works out the chosen account's status from the cheapest source first: a confirmed entry, then an
// outcome remembered from this run, then a new validation. With no account chosen, the status
// stays at Authorizing.
void AuthState::on_instance_changed(Config& config, shared::runtime::Runtime& runtime) {
    status_ = AuthStatus::Authorizing;
    const std::optional<AuthProfile> chosen = chosen_account(config);
    if (!chosen) return;
    const auto found = auth_storage_.get_by_id(chosen->auth_backend_id, chosen->username);
    if (!found) {
        log_config_save(config.clear_selected_auth_profile());  // the account is no longer stored
        return;
    }
    if (found->confirmed) {
        status_ = AuthStatus::Authorized;
    } else if (const std::optional<AuthStatus> outcome = validation_outcome(*chosen)) {
        // Without this branch a failing account would be validated again after every failure,
        // since update() can lead back here.
        status_ = *outcome;  // validated once in this run already: only the player asks again
    } else if (!auth_task_) {
        // Reached only when no task is running. If one is, the status stays at Authorizing and the
        // running task is not replaced; update() comes back here when its result does not settle
        // the chosen account.
        start_sign_in(config, runtime, auth::StoredAccount{.key = *chosen, .data = found->auth_data},
                      AuthBackend::from_id(chosen->auth_backend_id));
    }
}

// Forgets only the remembered outcome, so a failed account is validated again. A waiting mark
// stays, so that validation still may not prompt the player, and a confirmed account goes straight
// back to authorized.
void AuthState::refresh_account(Config& config, shared::runtime::Runtime& runtime) {
    if (const std::optional<AuthProfile> chosen = chosen_account(config)) set_validation_outcome(*chosen, std::nullopt);
    on_instance_changed(config, runtime);
}

void AuthState::remove_account(Config& config) {
    const std::optional<AuthProfile> chosen = chosen_account(config);
    if (!chosen) return;
    forget(auth_storage_.confirmed_accounts, *chosen);
    forget(auth_storage_.stored_accounts, *chosen);
    auth_storage_.save(config);
    // Should the same account be added again later, it starts with no remembered failure and no
    // waiting mark.
    ask_again_for(*chosen);
    // A validation of this account would store it again when it succeeds.
    if (auth_task_ && auth_task_validated_ == chosen) {
        drop_sign_in();
        status_ = AuthStatus::Authorizing;
    }
    // Comes last, since the steps above work on the account that was chosen; the next
    // begin_section() then sees the choice gone.
    log_config_save(config.clear_selected_auth_profile());
}

void AuthState::add_account(const Config& config, shared::runtime::Runtime& runtime, const std::optional<AuthBackend>& prescribed) {
    // A prescribed backend leaves nothing to pick, so the sign-in starts at once and the window
    // stays closed.
    if (prescribed) {
        sign_in_with(config, runtime, *prescribed);
        return;
    }
    add_account_window_open_ = true;
    add_account_backend_type_ = AuthBackendType::Microsoft;
    // Drops what was typed the last time the window was open.
    inputs_ = AccountInputs{};
}

std::string AuthState::sign_in_button_label(const AuthBackend& backend, config::Lang lang) const {
    if (std::holds_alternative<AuthBackend::Offline>(backend.kind)) return LangMessage(LangMessage::AddOfflineAccount).to_string(lang);
    return LangMessage::authorize_using(auth::get_auth_provider(backend, settings_)->get_name()).to_string(lang);
}

void AuthState::sign_in_with(const Config& config, shared::runtime::Runtime& runtime, const AuthBackend& backend) {
    status_ = AuthStatus::Authorizing;
    // No stored account makes this an interactive sign-in: it validates no key and may prompt the
    // player.
    start_sign_in(config, runtime, std::nullopt, backend);
}

ColouredText AuthState::account_list_value(const Config& config, bool dark_theme) const {
    if (const AuthProfile* chosen = config.get_selected_auth_profile()) {
        // status_ describes the chosen account alone, so it is never combined with another name.
        return get_combobox_text(chosen->username, status_, config.lang, dark_theme);
    }
    return ColouredText{LangMessage(LangMessage::SelectAccount).to_string(config.lang), kPaleYellow.pick(dark_theme)};
}

std::vector<std::pair<std::string, std::string>> AuthState::all_accounts() const {
    // Both lists come sorted: std::string compares byte by byte, as unsigned values.
    return auth_storage_.get_all_entries();
}

std::vector<std::string> AuthState::backend_accounts(const AuthBackend& backend) const {
    return auth_storage_.get_id_nicknames(backend.get_id());
}

// Gives "Steve (provider #1A2B)". The tag is derived from the backend id, so it can tell apart two
// backends whose providers share a name.
std::string AuthState::account_entry_label(const std::string& backend_id, const std::string& username) const {
    const std::string provider = auth::get_auth_provider(AuthBackend::from_id(backend_id), settings_)->get_name();
    return fmt::format("{} ({} #{})", username, provider, account_tag(backend_id));
}

// Clears the records before the profile is moved away. No validation starts here: begin_section()
// does that when it sees a different account, so choosing the same one again needs
// choose_chosen_account_again().
void AuthState::choose_account(Config& config, AuthProfile profile) {
    ask_again_for(profile);
    log_config_save(config.set_selected_auth_profile(std::move(profile)));
}

void AuthState::choose_chosen_account_again(Config& config, shared::runtime::Runtime& runtime) {
    const std::optional<AuthProfile> chosen = chosen_account(config);
    // Goes on only if the account was held back or has a remembered failure; choosing a confirmed
    // or normally validating account again must not restart anything.
    if (!chosen || (!waits_for_player(*chosen) && !validation_outcome(*chosen))) return;
    // Must precede the restart below, because on_instance_changed() reads the outcome and
    // start_sign_in() reads the waiting mark.
    ask_again_for(*chosen);
    // A validation that may not ask the player gives way to one that may.
    if (auth_task_ && auth_task_validated_ == chosen) drop_sign_in();
    on_instance_changed(config, runtime);
}

// Returns true only if the type really changed, so the caller can tell a new choice from a click
// on the current one.
bool AuthState::choose_backend_type(AuthBackendType type) {
    if (type == add_account_backend_type_) return false;
    add_account_backend_type_ = type;
    return true;
}

std::string AuthState::get_type_display_name(AuthBackendType type, config::Lang lang) const {
    switch (type) {
        case AuthBackendType::Microsoft:
            return "Microsoft";
        case AuthBackendType::ElyBy:
            return settings_.endpoints.elyby_display_name;
        case AuthBackendType::Telegram:
            return "Telegram";
        case AuthBackendType::Offline:
            return LangMessage(LangMessage::Offline).to_string(lang);
    }
    return {};
}

// Only the inputs of the selected type are used; text typed for another type is ignored.
AuthBackend AuthState::backend_from_inputs() const {
    switch (add_account_backend_type_) {
        case AuthBackendType::Microsoft:
            return AuthBackend{AuthBackend::Microsoft{}};
        case AuthBackendType::ElyBy:
            return AuthBackend{AuthBackend::ElyBy{.client_id = inputs_.elyby_client_id, .client_secret = inputs_.elyby_client_secret}};
        case AuthBackendType::Telegram:
            return AuthBackend{AuthBackend::Telegram{.auth_base_url = inputs_.telegram_auth_base_url}};
        case AuthBackendType::Offline:
            return AuthBackend{AuthBackend::Offline{}};
    }
    return AuthBackend{AuthBackend::Microsoft{}};
}

void AuthState::add_and_authenticate(const Config& config, shared::runtime::Runtime& runtime) {
    sign_in_with(config, runtime, backend_from_inputs());
    add_account_window_open_ = false;
}

// Encodes only when the URL differs from the last one, so repeated calls are cheap. The returned
// reference is to the cached image, which a call with another URL replaces.
const std::vector<std::uint8_t>& AuthState::qr_code_png(const std::string& url) {
    if (url != qr_code_url_) {
        auto code = utils::encode_qr_code(url);
        // A URL that cannot be encoded gives an empty image, and that is cached too, so the
        // attempt is not repeated on each call.
        qr_code_png_ = code ? utils::qr_code_png(*code) : std::vector<std::uint8_t>();
        qr_code_url_ = url;
    }
    return qr_code_png_;
}

void AuthState::send_offline_nickname() {
    if (can_send_nickname()) auth_message_provider_->set_offline_nickname(inputs_.offline_nickname);
}

void AuthState::abandon_sign_in(Config& config, shared::runtime::Runtime& runtime) {
    status_ = AuthStatus::Authorizing;
    // The player said no: neither the account this sign-in validated nor the chosen one may turn
    // to them again until they choose it, or the validation below would open the window anew. The
    // validated one's token needed the player: it is not validated again by itself.
    if (auth_task_validated_) {
        // Both records must be written before drop_sign_in(), which resets auth_task_validated_.
        set_waits_for_player(*auth_task_validated_, true);
        set_validation_outcome(*auth_task_validated_, AuthStatus::Error);
    }
    // If the chosen account is not the one validated, it gets only the waiting mark and no
    // outcome, so the last step may still validate it, but silently.
    if (const std::optional<AuthProfile> chosen = chosen_account(config)) set_waits_for_player(*chosen, true);
    drop_sign_in();
    on_instance_changed(config, runtime);
}

bool AuthState::waits_for_player(const AuthProfile& account) const {
    return std::find(waiting_for_player_.begin(), waiting_for_player_.end(), account) != waiting_for_player_.end();
}

// Empty means that no failure is remembered, so the account may be validated.
std::optional<AuthStatus> AuthState::validation_outcome(const AuthProfile& account) const {
    const auto found = std::ranges::find(validation_outcomes_, account, &std::pair<AuthProfile, AuthStatus>::first);
    return found == validation_outcomes_.end() ? std::nullopt : std::optional(found->second);
}

void AuthState::set_validation_outcome(const AuthProfile& account, std::optional<AuthStatus> outcome) {
    // Removing the old entry first keeps at most one outcome per account; an empty outcome
    // therefore just forgets it.
    std::erase_if(validation_outcomes_, [&](const auto& entry) { return entry.first == account; });
    if (outcome) validation_outcomes_.emplace_back(account, *outcome);
}

void AuthState::ask_again_for(const AuthProfile& account) {
    set_waits_for_player(account, false);
    set_validation_outcome(account, std::nullopt);
}

void AuthState::set_waits_for_player(const AuthProfile& account, bool waits) {
    // Nothing to do if the mark is already as wanted; this also keeps an account from being listed
    // twice.
    if (waits == waits_for_player(account)) return;
    if (waits) {
        waiting_for_player_.push_back(account);
    } else {
        std::erase(waiting_for_player_, account);
    }
}

void AuthState::start_sign_in(const Config& config, shared::runtime::Runtime& runtime, std::optional<auth::StoredAccount> stored,
                              const AuthBackend& backend) {
    // Each sign-in gets its own channel, so late messages from an earlier task that still holds
    // the old one do not reach this sign-in's window.
    auth_message_provider_ = std::make_shared<auth::AuthMessageProvider>(gui_context_);
    // The key is copied before stored is moved into the task.
    std::optional<AuthProfile> validated = stored ? std::optional(stored->key) : std::nullopt;
    // Only a validation of a marked account is kept from prompting; an interactive sign-in has no
    // key and is always allowed to.
    const auth::PlayerPrompt prompt = validated && waits_for_player(*validated) ? auth::PlayerPrompt::Withheld : auth::PlayerPrompt::Allowed;
    auth_task_ = auth::authenticate(runtime, std::move(stored), backend, config.selected_instance_name, auth_message_provider_,
                                    gui_context_, settings_, prompt);
    // Kept beside the task so that removing, choosing again or abandoning can tell which account
    // it is validating; empty for an interactive sign-in.
    auth_task_validated_ = std::move(validated);
}

// Leaves status_ alone, so callers set it themselves or go on to on_instance_changed().
void AuthState::drop_sign_in() {
    auth_task_.reset();  // cancels it
    auth_task_validated_.reset();
    // The old channel may still hold the dropped sign-in's prompt or nickname request.
    auth_message_provider_ = std::make_shared<auth::AuthMessageProvider>(gui_context_);
}

}  // namespace launcher::app
