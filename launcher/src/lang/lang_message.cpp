/*
 * Turns a message kind and its parameters into text for the user, in English or Russian, and into
 * a debug form that does not depend on the language. A constant table holds one row per kind,
 * found by using the kind's value as an index. The factory functions store one or two parameters
 * in the message, and to_string and debug_string choose by kind which of them to write. A new kind
 * with a parameter therefore needs a row, a factory function and a case in both switches, because
 * the default branch leaves the parameter out.
 */
#include "lang/lang_message.hpp"

#include <array>
#include <ostream>
#include <string_view>

#include "utils/quote_debug.hpp"

namespace launcher::lang {

namespace {

// A text in one language: `before`, the inserted parameter (for the kinds that show one), `after`.
struct Pieces {
    // Ends with its own space where the parameter needs one before it, since to_string joins the
    // pieces without adding any.
    std::string_view before;
    // Brings its own leading space, as in " installed"; empty where the parameter ends the text or
    // there is none.
    std::string_view after;
};

// What the table keeps for one kind. The views point at string literals, so they stay valid for
// the whole run.
struct Row {
    // The kind's name as debug_string writes it; the check below also recognises the last row by
    // it.
    std::string_view name;
    Pieces english;
    Pieces russian;
};

// Row n belongs to the kind whose value is n: JavaInstalled stands at index 18, so its enumerator
// must be 18. A new row goes where its kind stands in the enumeration, and the array size grows
// with it. Both languages of a row must be worded for the same parameter, because to_string picks
// it by kind and not by language.
constexpr std::array<Row, 86> kRows{{
    {"AuthMessage", {"Authorize in the browser window.\nOr open the link manually.", ""}, {"Авторизуйтесь в открывшемся окне браузера.\nИли откройте ссылку вручную.", ""}},
    {"DeviceAuthMessage", {"Authorize in the browser window.\nOr open the link manually and enter the code: ", ""}, {"Авторизуйтесь в открывшемся окне браузера.\nИли откройте ссылку вручную и введите код: ", ""}},
    {"AuthTimeout", {"Authorization timeout", ""}, {"Превышено время авторизации", ""}},
    {"UnknownAuthError", {"Authorization error", ""}, {"Ошибка авторизации", ""}},
    {"AuthorizeUsing", {"Authorize using ", ""}, {"Авторизуйтесь через ", ""}},
    {"Authorizing", {"Authorizing...", ""}, {"Авторизация...", ""}},
    {"SelectInstance", {"Select instance:", ""}, {"Выберите версию:", ""}},
    {"NotSelected", {"Not selected", ""}, {"Не выбрано", ""}},
    {"NoInstances", {"No instances fetched", ""}, {"Список версий пуст", ""}},
    {"CheckingFiles", {"Checking files...", ""}, {"Проверка файлов...", ""}},
    {"DownloadingFiles", {"Downloading files...", ""}, {"Загрузка файлов...", ""}},
    {"SyncInstance", {"Sync instance", ""}, {"Синхронизировать версию", ""}},
    {"InstanceNotSynced", {"Instance not synced", ""}, {"Версия не синхронизирована", ""}},
    {"InstanceSynced", {"Instance up-to-date", ""}, {"Версия синхронизирована", ""}},
    {"NoConnectionToSyncServer", {"No connection to instance sync server", ""}, {"Нет подключения к серверу синхронизации версий", ""}},
    {"InstanceSyncError", {"Error syncing instance", ""}, {"Ошибка синхронизации версии", ""}},
    {"CheckingJava", {"Checking Java...", ""}, {"Проверка Java...", ""}},
    {"DownloadingJava", {"Downloading Java...", ""}, {"Загрузка Java...", ""}},
    {"JavaInstalled", {"Java ", " installed"}, {"Java ", " установлена"}},
    {"NeedJava", {"Java ", " not installed"}, {"Java ", " не установлена"}},
    {"UnknownErrorDownloadingJava", {"Error downloading Java", ""}, {"Ошибка загрузки Java", ""}},
    {"NoConnectionToJavaServer", {"No connection to Java download server", ""}, {"Нет подключения к серверу загрузки Java", ""}},
    {"UnknownJavaVersion", {"Unknown Java version", ""}, {"Неизвестная версия Java", ""}},
    {"Settings", {"Settings", ""}, {"Настройки", ""}},
    {"InstanceSettings", {"Instance settings", ""}, {"Настройки версии", ""}},
    {"SelectedJavaPath", {"Selected Java path:", ""}, {"Выбранный путь к Java:", ""}},
    {"NoJavaPath", {"No Java path selected", ""}, {"Путь к Java не выбран", ""}},
    {"AllocatedMemory", {"Allocated memory", ""}, {"Выделенная память", ""}},
    {"SelectJavaPath", {"Select Java path", ""}, {"Выберите путь к Java", ""}},
    {"Launch", {"Launch", ""}, {"Запустить", ""}},
    {"LaunchError", {"Error launching", ""}, {"Ошибка запуска", ""}},
    {"ProcessErrorCode", {"Process exited with code: ", ""}, {"Процесс завершился с кодом: ", ""}},
    {"Running", {"Running...", ""}, {"Запущено...", ""}},
    {"LanguageName", {"English", ""}, {"Русский", ""}},
    {"DownloadingUpdate", {"Downloading update...", ""}, {"Загрузка обновления...", ""}},
    {"CheckingForUpdates", {"Checking for updates...", ""}, {"Проверка обновлений...", ""}},
    {"Launching", {"Launching...", ""}, {"Запуск...", ""}},
    {"ErrorCheckingForUpdates", {"Error checking for updates", ""}, {"Ошибка проверки обновлений", ""}},
    {"ErrorDownloadingUpdate", {"Error downloading update", ""}, {"Ошибка загрузки обновления", ""}},
    {"NoConnectionToUpdateServer", {"No connection to update server", ""}, {"Нет подключения к серверу обновлений", ""}},
    {"ErrorReadOnly", {"Error: read-only mode. If running from a disk image, copy to Applications", ""}, {"Ошибка: режим только для чтения. Если лаунчер запущен из образа диска, скопируйте в Applications", ""}},
    {"ProceedToLauncher", {"Proceed to launcher", ""}, {"Перейти к лаунчеру", ""}},
    {"Authorization", {"Authorization", ""}, {"Авторизация", ""}},
    {"ForceOverwrite", {"Overwrite optional files", ""}, {"Перезаписать необязательные файлы", ""}},
    {"ForceOverwriteWarning", {"Warning: this may overwrite such files as configs, server list, etc.", ""}, {"Внимание: это может перезаписать такие файлы как настройки, список серверов и т.д.", ""}},
    {"KillMinecraft", {"Kill Minecraft", ""}, {"Закрыть Minecraft", ""}},
    {"HideLauncherAfterLaunch", {"Hide launcher after launch", ""}, {"Скрыть лаунчер после запуска", ""}},
    {"DownloadAndLaunch", {"Download and launch", ""}, {"Загрузить и запустить", ""}},
    {"CancelLaunch", {"Cancel launch", ""}, {"Отменить запуск", ""}},
    {"CancelDownload", {"Cancel download", ""}, {"Отменить загрузку", ""}},
    {"Retry", {"Retry", ""}, {"Попробовать снова", ""}},
    {"OpenLogs", {"Open logs folder", ""}, {"Открыть папку с логами", ""}},
    {"LoadingMetadata", {"Loading metadata...", ""}, {"Загрузка метаданных...", ""}},
    {"MetadataErrorOffline", {"No connection to metadata server", ""}, {"Нет подключения к серверу метаданных", ""}},
    {"MetadataFetchError", {"Error fetching metadata", ""}, {"Ошибка получения метаданных", ""}},
    {"NewInstance", {"New instance", ""}, {"Новая версия", ""}},
    {"NewInstanceName", {"New instance name", ""}, {"Название новой версии", ""}},
    {"GameVersion", {"Game version", ""}, {"Версия игры", ""}},
    {"Loader", {"Loader", ""}, {"Лоадер", ""}},
    {"LoaderVersion", {"Loader version", ""}, {"Версия лоадера", ""}},
    {"InstanceNameExists", {"Instance name already exists", ""}, {"Версия с таким именем уже существует", ""}},
    {"CreateInstance", {"Create instance", ""}, {"Создать версию", ""}},
    {"CreatingInstance", {"Creating instance...", ""}, {"Создание версии...", ""}},
    {"Cancel", {"Cancel", ""}, {"Отмена", ""}},
    {"InstanceGenerateErrorOffline", {"Error generating instance: no connection", ""}, {"Ошибка создания версии: нет подключения", ""}},
    {"InstanceGenerateError", {"Error generating instance", ""}, {"Ошибка создания версии", ""}},
    {"LongTimeWarning", {"This may take a couple of minutes", ""}, {"Это может занять несколько минут", ""}},
    {"DeleteInstance", {"Delete instance", ""}, {"Удалить версию", ""}},
    {"SelectInstanceToDelete", {"Select instance to delete", ""}, {"Выберите версию для удаления", ""}},
    {"ConfirmDelete", {"I understand that this action is irreversible", ""}, {"Я понимаю, что назад пути нет", ""}},
    {"Delete", {"Delete", ""}, {"Удалить", ""}},
    {"AddAccount", {"Add account", ""}, {"Добавить аккаунт", ""}},
    {"SelectAccount", {"Select account", ""}, {"Выберите аккаунт", ""}},
    {"AddAndAuthenticate", {"Add and authenticate", ""}, {"Добавить и авторизоваться", ""}},
    {"Offline", {"Offline", ""}, {"Офлайн", ""}},
    {"FetchingRemote", {"Fetching...", ""}, {"Загрузка...", ""}},
    {"ErrorFetchingRemote", {"Error fetching", ""}, {"Ошибка загрузки", ""}},
    {"InstanceSyncProgress", {"Instance sync progress", ""}, {"Прогресс синхронизации версии", ""}},
    {"AddOfflineAccount", {"Add offline account", ""}, {"Добавить офлайн аккаунт", ""}},
    {"EnterNickname", {"Enter nickname", ""}, {"Введите никнейм", ""}},
    {"GettingMetadata", {"Getting metadata...", ""}, {"Получение метаданных...", ""}},
    {"NoMetadata", {"No metadata", ""}, {"Метаданные отсутствуют", ""}},
    {"ReadLocalRemoteError", {"Local metadata (fetch error)", ""}, {"Локальные метаданные (ошибка загрузки)", ""}},
    {"ReadLocalOffline", {"Local metadata (offline)", ""}, {"Локальные метаданные (офлайн)", ""}},
    {"ErrorGettingMetadata", {"Error getting metadata", ""}, {"Ошибка получения метаданных", ""}},
    {"InvalidJavaInstallation", {"Invalid Java Installation", ""}, {"Неверная установка Java", ""}},
}};

// Compares the last row's name with the last kind, and that kind's value with the table's size: 85
// + 1 == 86. The order of the rows in between is not compared and has to be kept by hand. A kind
// added at the end replaces both mentions of the last kind here.
constexpr bool rows_follow_kinds() {
    // The last kind closes the table; a missing or extra row shifts it.
    return kRows.back().name == "InvalidJavaInstallation" &&
           static_cast<std::size_t>(LangMessage::InvalidJavaInstallation) + 1 == kRows.size();
}
// Checked at compile time, which the constexpr table allows, so a table of the wrong length stops
// the build.
static_assert(rows_follow_kinds());

// The kind must be an enumerator from 0 to 85, since operator[] checks no range. The reference is
// to the constant table and does not expire.
const Row& row_of(LangMessage::Kind kind) { return kRows[static_cast<std::size_t>(kind)]; }

}  // namespace

// The link is stored as the first parameter, where url() looks for it.
LangMessage LangMessage::auth_message(std::string url) { return {AuthMessage, std::move(url)}; }

// The order matters: url() reads the first parameter and to_string appends the second, so swapping
// them would show the link in place of the code.
LangMessage LangMessage::device_auth_message(std::string url, std::string code) {
    return {DeviceAuthMessage, std::move(url), std::move(code)};
}

// The name is inserted unchanged in both languages.
LangMessage LangMessage::authorize_using(std::string backend_name) { return {AuthorizeUsing, std::move(backend_name)}; }

LangMessage LangMessage::java_installed(std::string version) { return {JavaInstalled, std::move(version)}; }

LangMessage LangMessage::need_java(std::string version) { return {NeedJava, std::move(version)}; }

// Takes the code as text, so the caller decides how it is written; "1" gives "Process exited with
// code: 1".
LangMessage LangMessage::process_error_code(std::string exit_code) { return {ProcessErrorCode, std::move(exit_code)}; }

// Other kinds give an empty string, because their first parameter may be something else, such as a
// Java version or an exit code. A returned link is a reference into the message, so it must not be
// used after the message is gone.
const std::string& LangMessage::url() const {
    // Static because a reference to it is returned, and an ordinary local would be destroyed by
    // then.
    static const std::string kNone;
    return kind_ == AuthMessage || kind_ == DeviceAuthMessage ? first_ : kNone;
}

// Joins the piece before, the parameter for the kinds that show one, and the piece after: NeedJava
// with version 21 becomes "Java " + "21" + " not installed".
std::string LangMessage::to_string(Lang lang) const {
    const Row& row = row_of(kind_);
    // English also serves any language value other than Russian.
    const Pieces& pieces = lang == Lang::Russian ? row.russian : row.english;
    std::string text(pieces.before);
    switch (kind_) {
        case AuthMessage: break;  // the link is offered beside the text, not in it
        // The code completes the sentence; the link in the first parameter is left to url().
        case DeviceAuthMessage: text += second_; break;
        case AuthorizeUsing:
        case JavaInstalled:
        case NeedJava:
        case ProcessErrorCode: text += first_; break;
        // Kinds without a parameter have their whole text in the first piece.
        default: break;
    }
    text += pieces.after;
    return text;
}

// Writes the kind's name from the table, then its parameters passed through quote_debug. Named
// parameters go in braces, as in JavaInstalled { version: ... }, and unnamed ones in round
// brackets, as in AuthorizeUsing(...). Kinds without parameters give the bare name.
std::string LangMessage::debug_string() const {
    std::string out(row_of(kind_).name);
    // Appends one name and value; the braces and the comma between two fields come from the cases
    // below.
    auto field = [&](std::string_view name, std::string_view value) {
        out += name;
        out += ": ";
        out += shared::utils::quote_debug(value);
    };
    switch (kind_) {
        case AuthMessage:
            out += " { ";
            // The link is written here although to_string leaves it out, so two messages that read
            // alike can still be told apart.
            field("url", first_);
            out += " }";
            break;
        case DeviceAuthMessage:
            out += " { ";
            field("url", first_);
            out += ", ";
            field("code", second_);
            out += " }";
            break;
        case JavaInstalled:
        case NeedJava:
            out += " { ";
            field("version", first_);
            out += " }";
            break;
        case AuthorizeUsing:
        case ProcessErrorCode:
            out += '(';
            out += shared::utils::quote_debug(first_);
            out += ')';
            break;
        default: break;
    }
    return out;
}

// Streams the debug form and not the user's text, which would need a language that a stream
// operator is not given.
std::ostream& operator<<(std::ostream& out, const LangMessage& message) { return out << message.debug_string(); }

}  // namespace launcher::lang
