#pragma once

#include <cstdint>
#include <iosfwd>
#include <string>
#include <utility>

#include "config/lang.hpp"

namespace launcher::lang {

using config::Lang;

// Every text the user reads in the window. A message stays a value until it is drawn, so a change
// of language shows in the next frame. Six kinds carry texts; the rest carry nothing.
class LangMessage {
public:
    // In the order of the message table; the table in lang_message.cpp is checked against it.
    enum class Kind : std::uint8_t {
        AuthMessage,
        DeviceAuthMessage,
        AuthTimeout,
        UnknownAuthError,
        AuthorizeUsing,
        Authorizing,
        SelectInstance,
        NotSelected,
        NoInstances,
        CheckingFiles,
        DownloadingFiles,
        SyncInstance,
        InstanceNotSynced,
        InstanceSynced,
        NoConnectionToSyncServer,
        InstanceSyncError,
        CheckingJava,
        DownloadingJava,
        JavaInstalled,
        NeedJava,
        UnknownErrorDownloadingJava,
        NoConnectionToJavaServer,
        UnknownJavaVersion,
        Settings,
        InstanceSettings,
        SelectedJavaPath,
        NoJavaPath,
        AllocatedMemory,
        SelectJavaPath,
        Launch,
        LaunchError,
        ProcessErrorCode,
        Running,
        LanguageName,
        DownloadingUpdate,
        CheckingForUpdates,
        Launching,
        ErrorCheckingForUpdates,
        ErrorDownloadingUpdate,
        NoConnectionToUpdateServer,
        ErrorReadOnly,
        ProceedToLauncher,
        Authorization,
        ForceOverwrite,
        ForceOverwriteWarning,
        KillMinecraft,
        HideLauncherAfterLaunch,
        DownloadAndLaunch,
        CancelLaunch,
        CancelDownload,
        Retry,
        OpenLogs,
        LoadingMetadata,
        MetadataErrorOffline,
        MetadataFetchError,
        NewInstance,
        NewInstanceName,
        GameVersion,
        Loader,
        LoaderVersion,
        InstanceNameExists,
        CreateInstance,
        CreatingInstance,
        Cancel,
        InstanceGenerateErrorOffline,
        InstanceGenerateError,
        LongTimeWarning,
        DeleteInstance,
        SelectInstanceToDelete,
        ConfirmDelete,
        Delete,
        AddAccount,
        SelectAccount,
        AddAndAuthenticate,
        Offline,
        FetchingRemote,
        ErrorFetchingRemote,
        InstanceSyncProgress,
        AddOfflineAccount,
        EnterNickname,
        GettingMetadata,
        NoMetadata,
        ReadLocalRemoteError,
        ReadLocalOffline,
        ErrorGettingMetadata,
        InvalidJavaInstallation
    };
    using enum Kind;

    // A message of a kind without parameters (a kind with parameters gets empty texts here; use
    // its named constructor below).
    LangMessage(Kind kind) : kind_(kind) {}  // NOLINT(google-explicit-constructor): plain kinds convert

    // The prompt of a browser sign-in; `url` is offered as a link and is not part of the text.
    static LangMessage auth_message(std::string url);
    // The prompt of a device-code sign-in; the text shows `code`, never `url`.
    static LangMessage device_auth_message(std::string url, std::string code);
    static LangMessage authorize_using(std::string backend_name);
    static LangMessage java_installed(std::string version);
    static LangMessage need_java(std::string version);
    static LangMessage process_error_code(std::string exit_code);

    Kind kind() const { return kind_; }
    // The link of `AuthMessage` and `DeviceAuthMessage`; empty for every other kind.
    const std::string& url() const;

    // The text in `lang`, the parameter inserted exactly as it is.
    std::string to_string(Lang lang) const;

    // The diagnostic form: the kind's name, then its texts in double quotes, as in
    // `DeviceAuthMessage { url: "u", code: "c" }` or `AuthorizeUsing("name")`.
    std::string debug_string() const;

    bool operator==(const LangMessage&) const = default;

private:
    LangMessage(Kind kind, std::string first, std::string second = {})
        : kind_(kind), first_(std::move(first)), second_(std::move(second)) {}

    Kind kind_;
    // The kind's texts in their declared order (url, code / name / version / exit code).
    std::string first_;
    std::string second_;
};

// Prints the diagnostic form (test failures show it).
std::ostream& operator<<(std::ostream& out, const LangMessage& message);

}  // namespace launcher::lang
