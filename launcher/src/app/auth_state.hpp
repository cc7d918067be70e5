#pragma once

// The main window's accounts state: which account the selected instance uses, whether it has been
// confirmed in this run, the one sign-in task, the stored accounts and the inputs of the
// add-account and offline nickname windows. Everything here runs on the main thread; the drawing
// (gui/accounts_view.hpp) reads the state and calls these methods in the frame's order.

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "tasks/background_task.hpp"
#include "app/label_colour.hpp"
#include "auth/auth_message_provider.hpp"
#include "auth/auth_storage.hpp"
#include "auth/settings.hpp"
#include "auth/sign_in_task.hpp"
#include "config/runtime_config.hpp"
#include "tasks/gui_context.hpp"
#include "lang/lang_message.hpp"
#include "runtime/runtime.hpp"
#include "version/extra_version_metadata.hpp"

namespace launcher::app {

using auth::AuthStatus;
using shared::version::AuthBackend;

// The backend kinds the add-account window offers, in its order.
enum class AuthBackendType : std::uint8_t { Microsoft = 0, ElyBy = 1, Telegram = 2, Offline = 3 };
inline constexpr std::array kAuthBackendTypes{AuthBackendType::Microsoft, AuthBackendType::ElyBy, AuthBackendType::Telegram,
                                              AuthBackendType::Offline};

// 3 to 16 characters, each an ASCII letter, an ASCII digit or "_".
bool is_valid_nickname(std::string_view nickname);

// Four upper-case hexadecimal characters that tell backends of one kind apart in the account list:
// the start of the SipHash-1-3 (zero keys) of the id's bytes and one 0xFF byte, written without
// leading zeros (all of it when shorter).
std::string account_tag(std::string_view backend_id);

// The account list's current value for an account: the user name, then the status in brackets
// unless Authorized; coloured by status, brighter on a dark theme.
ColouredText get_combobox_text(std::string_view username, AuthStatus status, config::Lang lang, bool dark_theme);

// What the accounts row shows this frame.
struct AccountsRow {
    enum class Form : std::uint8_t {
        AllAccounts,      // no prescribed backend: "-", "+" and every known account
        BackendAccounts,  // "-", "+" and the prescribed backend's accounts
        SignInButton,     // a prescribed backend without a known account: its sign-in button alone
    };
    Form form = Form::AllAccounts;
    std::optional<AuthBackend> prescribed;
    // The selected instance's chosen account, as it stands after the frame's automatic choice.
    std::optional<config::AuthProfile> chosen;
    bool instance_selected = false;
};

// The texts of the add-account and offline nickname windows; they outlive the windows.
struct AccountInputs {
    std::string elyby_client_id;
    std::string elyby_client_secret;
    std::string telegram_auth_base_url;
    std::string offline_nickname;
};

class AuthState {
public:
    // Reads the stored accounts from "auth_data.json" in the launcher directory. `settings` goes to
    // every sign-in (tests point its addresses at loopback services).
    AuthState(const config::Config& config, tasks::GuiContext gui_context, auth::AuthSettings settings = {});

    // --- Every frame, in this order (gui::render_accounts_section calls the rest) ---

    // Before the accounts section: takes the sign-in's result when it has one. The prompt is
    // cleared first. A signed-in account is stored in both maps, saved, and becomes the chosen
    // account of the instance the sign-in was started for; a failed validation is remembered for
    // the account it validated (by the key it was chosen with), which is not validated again in
    // this run until the player asks. `status` shows the outcome only while that instance is
    // still selected and the outcome is the chosen account's (a failure of another account, or of
    // an interactive sign-in, is not); otherwise the selected instance's chosen account is
    // re-evaluated. A cancelled sign-in leaves `status` Authorizing.
    void update(shared::runtime::Runtime& runtime, config::Config& config);

    // The section's start, with the backend the selected instance's extra metadata prescribes:
    // without a chosen account but with known accounts of that backend, one of them is chosen (and
    // handled on the next frame); a chosen account that differs from the one last handled goes to
    // on_instance_changed. Returns what the row shows.
    AccountsRow begin_section(config::Config& config, shared::runtime::Runtime& runtime, const std::optional<AuthBackend>& prescribed);

    // Re-evaluates the selected instance's chosen account: one the storage does not know is
    // dropped from the configuration; one confirmed in this run is Authorized at once; one whose
    // validation already ended in this run (failed, or its sign-in cancelled by the player) shows
    // that outcome without a request; any other stored one is validated by a new sign-in, unless a
    // sign-in task already exists. So no change of state validates an account twice by itself.
    // The validation of an account whose sign-in the player cancelled never asks the player:
    // where it would have to, it ends with Error.
    void on_instance_changed(config::Config& config, shared::runtime::Runtime& runtime);
    // The refresh button: the player asks for the chosen account again, so an outcome of its
    // validation in this run is forgotten before it is re-evaluated (a Cancel's withheld prompt
    // stays: only picking the account brings the sign-in window back).
    void refresh_account(config::Config& config, shared::runtime::Runtime& runtime);

    // --- The row ---

    // "-": enabled with a chosen account. Forgets that account (both maps and the file) and the
    // choice; a sign-in that is validating that very account is cancelled.
    bool can_remove_account(const config::Config& config) const { return config.get_selected_auth_profile() != nullptr; }
    void remove_account(config::Config& config);
    // "+": with a prescribed backend an interactive sign-in for it (replacing a running one),
    // otherwise the add-account window opens, reset.
    void add_account(const config::Config& config, shared::runtime::Runtime& runtime, const std::optional<AuthBackend>& prescribed);

    // The prescribed backend's sign-in button, enabled while no sign-in task exists.
    bool sign_in_button_enabled() const { return !auth_task_.has_value(); }
    std::string sign_in_button_label(const AuthBackend& backend, config::Lang lang) const;
    void sign_in_with(const config::Config& config, shared::runtime::Runtime& runtime, const AuthBackend& backend);

    // The account list: its current value, and its entries (sorted byte by byte).
    ColouredText account_list_value(const config::Config& config, bool dark_theme) const;
    std::vector<std::pair<std::string, std::string>> all_accounts() const;  // (backend id, user name)
    std::vector<std::string> backend_accounts(const AuthBackend& backend) const;
    // "name (Provider #TAG)" of an entry of the all-accounts list.
    std::string account_entry_label(const std::string& backend_id, const std::string& username) const;
    // Makes an entry the chosen account (saved at once; handled on the next frame). Choosing an
    // account is asking for it: it is validated again, and its validation may ask the player.
    void choose_account(config::Config& config, config::AuthProfile profile);
    // The chosen account's entry picked again: an account whose validation ended in this run
    // without success, or whose sign-in the player cancelled, is signed in anew, asking the player
    // where its tokens cannot be used; for any other nothing changes.
    void choose_chosen_account_again(config::Config& config, shared::runtime::Runtime& runtime);

    // --- The add-account window ---

    bool add_account_window_open() const { return add_account_window_open_; }
    void close_add_account_window() { add_account_window_open_ = false; }
    AuthBackendType add_account_backend_type() const { return add_account_backend_type_; }
    // Returns whether the kind changed.
    bool choose_backend_type(AuthBackendType type);
    std::string get_type_display_name(AuthBackendType type, config::Lang lang) const;
    // The backend the window's kind and texts describe, taken exactly as typed.
    AuthBackend backend_from_inputs() const;
    // "Add and authenticate": a sign-in with that backend (replacing a running one); the window closes.
    void add_and_authenticate(const config::Config& config, shared::runtime::Runtime& runtime);

    // --- The authorization and offline nickname windows ---

    // The current sign-in's prompt; the authorization window is shown while there is one.
    std::optional<lang::LangMessage> sign_in_prompt() const { return auth_message_provider_->get_message(); }
    // The QR code of a prompt's link as PNG bytes, made once per link (the window asks every
    // frame); empty when the link is too long for a QR code.
    const std::vector<std::uint8_t>& qr_code_png(const std::string& url);
    // Whether the current sign-in waits for a nickname; the nickname window is shown while it does.
    bool nickname_requested() const { return auth_message_provider_->is_nickname_requested(); }
    bool can_send_nickname() const { return is_valid_nickname(inputs_.offline_nickname); }
    // "Add account" of the nickname window: hands the typed nickname to the waiting sign-in.
    void send_offline_nickname();
    // "Cancel" of the authorization window and the nickname window's close control: the sign-in
    // is dropped (cancelled), a fresh prompt channel replaces the old one, and the chosen account
    // is re-evaluated. A Cancel ends the sign-in: the account it validated reads Error (its token
    // needed the player, who said no) and is not validated again until the player asks; it and
    // the chosen one wait for the player to choose them again, so their validations meanwhile ask
    // the player nothing (such as the chosen one's, when the Cancel ended another sign-in before
    // that account's validation had ended).
    void abandon_sign_in(config::Config& config, shared::runtime::Runtime& runtime);

    // --- Reading the state ---

    AuthStatus status() const { return status_; }
    bool has_task() const { return auth_task_.has_value(); }
    const auth::AuthStorage& storage() const { return auth_storage_; }
    const std::optional<config::AuthProfile>& last_auth_profile() const { return last_auth_profile_; }
    // Whether the player cancelled the sign-in of `account` and has not asked for it since.
    bool waits_for_player(const config::AuthProfile& account) const;
    // How the validation of `account` (a stored account's key) ended in this run, when it failed
    // or its sign-in was cancelled and the player has not asked for it since.
    std::optional<AuthStatus> validation_outcome(const config::AuthProfile& account) const;
    AccountInputs& inputs() { return inputs_; }
    const AccountInputs& inputs() const { return inputs_; }

private:
    // A fresh prompt channel, then the sign-in (the new handle cancels a running one).
    // A validation when `stored` is given, an interactive sign-in otherwise.
    void start_sign_in(const config::Config& config, shared::runtime::Runtime& runtime, std::optional<auth::StoredAccount> stored,
                       const AuthBackend& backend);
    void drop_sign_in();
    void set_waits_for_player(const config::AuthProfile& account, bool waits);
    void set_validation_outcome(const config::AuthProfile& account, std::optional<AuthStatus> outcome);
    // The player asks for `account` again: neither its prompt is withheld nor its last outcome kept.
    void ask_again_for(const config::AuthProfile& account);
    void store_account(const config::Config& config, const AuthBackend& backend, const auth::AuthData& account);

    tasks::GuiContext gui_context_;
    auth::AuthSettings settings_;
    AccountInputs inputs_;
    std::optional<config::AuthProfile> last_auth_profile_;
    std::shared_ptr<auth::AuthMessageProvider> auth_message_provider_;
    auth::AuthStorage auth_storage_;
    std::optional<tasks::BackgroundTask<auth::AuthResult>> auth_task_;
    // The stored account the running sign-in validates; none for an interactive sign-in.
    std::optional<config::AuthProfile> auth_task_validated_;
    // The accounts whose sign-in the player cancelled in this run, until they choose them again.
    std::vector<config::AuthProfile> waiting_for_player_;
    // The stored accounts whose validation ended in this run without success, with that outcome,
    // until the player asks for them again.
    std::vector<std::pair<config::AuthProfile, AuthStatus>> validation_outcomes_;
    bool add_account_window_open_ = false;
    AuthBackendType add_account_backend_type_ = AuthBackendType::Microsoft;
    AuthStatus status_ = AuthStatus::Authorizing;
    std::string qr_code_url_;
    std::vector<std::uint8_t> qr_code_png_;
};

}  // namespace launcher::app
