/*
 * Pins down the texts a LangMessage gives in English and Russian, and how messages compare and
 * print. One table pairs a message of each kind with both of its texts, in the order of the kinds,
 * and the first test walks it by index. The other tests build their own messages to cover what the
 * table does not: odd parameters, the link kept by sign-in prompts, equality and the debug form.
 * None of them shares changing state, so they can run in any order.
 */
#include "lang/lang_message.hpp"

#include <cstddef>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace {

using launcher::config::Lang;
using launcher::lang::LangMessage;

// One table line: a message and the exact text expected for it in each language.
struct Row {
    // Either a bare kind, which converts to a message, or the result of a function such as
    // need_java("21") for kinds that carry a text.
    LangMessage message;
    // Compared character by character, line breaks and final dots included, so changing a text in
    // the launcher means changing it here too.
    std::string english;
    std::string russian;
};

// Every message in the order of its kinds, with the texts the user must read.
const std::vector<Row>& all_messages() {
    // Built once, on the first call, and handed out by reference. A row's position is part of the
    // test: a new kind needs its row at the same place it has among the kinds, since a row put
    // elsewhere shifts the ones after it and makes their index check fail.
    static const std::vector<Row> rows{
        {LangMessage::auth_message("https://auth.example/login"), "Authorize in the browser window.\nOr open the link manually.", "Авторизуйтесь в открывшемся окне браузера.\nИли откройте ссылку вручную."},
        {LangMessage::device_auth_message("https://device.example", "AB12-CD34"), "Authorize in the browser window.\nOr open the link manually and enter the code: AB12-CD34", "Авторизуйтесь в открывшемся окне браузера.\nИли откройте ссылку вручную и введите код: AB12-CD34"},
        {LangMessage::AuthTimeout, "Authorization timeout", "Превышено время авторизации"},
        {LangMessage::UnknownAuthError, "Authorization error", "Ошибка авторизации"},
        {LangMessage::authorize_using("Telegram"), "Authorize using Telegram", "Авторизуйтесь через Telegram"},
        {LangMessage::Authorizing, "Authorizing...", "Авторизация..."},
        {LangMessage::SelectInstance, "Select instance:", "Выберите версию:"},
        {LangMessage::NotSelected, "Not selected", "Не выбрано"},
        {LangMessage::NoInstances, "No instances fetched", "Список версий пуст"},
        {LangMessage::CheckingFiles, "Checking files...", "Проверка файлов..."},
        {LangMessage::DownloadingFiles, "Downloading files...", "Загрузка файлов..."},
        {LangMessage::SyncInstance, "Sync instance", "Синхронизировать версию"},
        {LangMessage::InstanceNotSynced, "Instance not synced", "Версия не синхронизирована"},
        {LangMessage::InstanceSynced, "Instance up-to-date", "Версия синхронизирована"},
        {LangMessage::NoConnectionToSyncServer, "No connection to instance sync server", "Нет подключения к серверу синхронизации версий"},
        {LangMessage::InstanceSyncError, "Error syncing instance", "Ошибка синхронизации версии"},
        {LangMessage::CheckingJava, "Checking Java...", "Проверка Java..."},
        {LangMessage::DownloadingJava, "Downloading Java...", "Загрузка Java..."},
        {LangMessage::java_installed("17"), "Java 17 installed", "Java 17 установлена"},
        {LangMessage::need_java("21"), "Java 21 not installed", "Java 21 не установлена"},
        {LangMessage::UnknownErrorDownloadingJava, "Error downloading Java", "Ошибка загрузки Java"},
        {LangMessage::NoConnectionToJavaServer, "No connection to Java download server", "Нет подключения к серверу загрузки Java"},
        {LangMessage::UnknownJavaVersion, "Unknown Java version", "Неизвестная версия Java"},
        {LangMessage::Settings, "Settings", "Настройки"},
        {LangMessage::InstanceSettings, "Instance settings", "Настройки версии"},
        {LangMessage::SelectedJavaPath, "Selected Java path:", "Выбранный путь к Java:"},
        {LangMessage::NoJavaPath, "No Java path selected", "Путь к Java не выбран"},
        {LangMessage::AllocatedMemory, "Allocated memory", "Выделенная память"},
        {LangMessage::SelectJavaPath, "Select Java path", "Выберите путь к Java"},
        {LangMessage::Launch, "Launch", "Запустить"},
        {LangMessage::LaunchError, "Error launching", "Ошибка запуска"},
        {LangMessage::process_error_code("-1"), "Process exited with code: -1", "Процесс завершился с кодом: -1"},
        {LangMessage::Running, "Running...", "Запущено..."},
        {LangMessage::LanguageName, "English", "Русский"},
        {LangMessage::DownloadingUpdate, "Downloading update...", "Загрузка обновления..."},
        {LangMessage::CheckingForUpdates, "Checking for updates...", "Проверка обновлений..."},
        {LangMessage::Launching, "Launching...", "Запуск..."},
        {LangMessage::ErrorCheckingForUpdates, "Error checking for updates", "Ошибка проверки обновлений"},
        {LangMessage::ErrorDownloadingUpdate, "Error downloading update", "Ошибка загрузки обновления"},
        {LangMessage::NoConnectionToUpdateServer, "No connection to update server", "Нет подключения к серверу обновлений"},
        {LangMessage::ErrorReadOnly, "Error: read-only mode. If running from a disk image, copy to Applications", "Ошибка: режим только для чтения. Если лаунчер запущен из образа диска, скопируйте в Applications"},
        {LangMessage::ProceedToLauncher, "Proceed to launcher", "Перейти к лаунчеру"},
        {LangMessage::Authorization, "Authorization", "Авторизация"},
        {LangMessage::ForceOverwrite, "Overwrite optional files", "Перезаписать необязательные файлы"},
        {LangMessage::ForceOverwriteWarning, "Warning: this may overwrite such files as configs, server list, etc.", "Внимание: это может перезаписать такие файлы как настройки, список серверов и т.д."},
        {LangMessage::KillMinecraft, "Kill Minecraft", "Закрыть Minecraft"},
        {LangMessage::HideLauncherAfterLaunch, "Hide launcher after launch", "Скрыть лаунчер после запуска"},
        {LangMessage::DownloadAndLaunch, "Download and launch", "Загрузить и запустить"},
        {LangMessage::CancelLaunch, "Cancel launch", "Отменить запуск"},
        {LangMessage::CancelDownload, "Cancel download", "Отменить загрузку"},
        {LangMessage::Retry, "Retry", "Попробовать снова"},
        {LangMessage::OpenLogs, "Open logs folder", "Открыть папку с логами"},
        {LangMessage::LoadingMetadata, "Loading metadata...", "Загрузка метаданных..."},
        {LangMessage::MetadataErrorOffline, "No connection to metadata server", "Нет подключения к серверу метаданных"},
        {LangMessage::MetadataFetchError, "Error fetching metadata", "Ошибка получения метаданных"},
        {LangMessage::NewInstance, "New instance", "Новая версия"},
        {LangMessage::NewInstanceName, "New instance name", "Название новой версии"},
        {LangMessage::GameVersion, "Game version", "Версия игры"},
        {LangMessage::Loader, "Loader", "Лоадер"},
        {LangMessage::LoaderVersion, "Loader version", "Версия лоадера"},
        {LangMessage::InstanceNameExists, "Instance name already exists", "Версия с таким именем уже существует"},
        {LangMessage::CreateInstance, "Create instance", "Создать версию"},
        {LangMessage::CreatingInstance, "Creating instance...", "Создание версии..."},
        {LangMessage::Cancel, "Cancel", "Отмена"},
        {LangMessage::InstanceGenerateErrorOffline, "Error generating instance: no connection", "Ошибка создания версии: нет подключения"},
        {LangMessage::InstanceGenerateError, "Error generating instance", "Ошибка создания версии"},
        {LangMessage::LongTimeWarning, "This may take a couple of minutes", "Это может занять несколько минут"},
        {LangMessage::DeleteInstance, "Delete instance", "Удалить версию"},
        {LangMessage::SelectInstanceToDelete, "Select instance to delete", "Выберите версию для удаления"},
        {LangMessage::ConfirmDelete, "I understand that this action is irreversible", "Я понимаю, что назад пути нет"},
        {LangMessage::Delete, "Delete", "Удалить"},
        {LangMessage::AddAccount, "Add account", "Добавить аккаунт"},
        {LangMessage::SelectAccount, "Select account", "Выберите аккаунт"},
        {LangMessage::AddAndAuthenticate, "Add and authenticate", "Добавить и авторизоваться"},
        {LangMessage::Offline, "Offline", "Офлайн"},
        {LangMessage::FetchingRemote, "Fetching...", "Загрузка..."},
        {LangMessage::ErrorFetchingRemote, "Error fetching", "Ошибка загрузки"},
        {LangMessage::InstanceSyncProgress, "Instance sync progress", "Прогресс синхронизации версии"},
        {LangMessage::AddOfflineAccount, "Add offline account", "Добавить офлайн аккаунт"},
        {LangMessage::EnterNickname, "Enter nickname", "Введите никнейм"},
        {LangMessage::GettingMetadata, "Getting metadata...", "Получение метаданных..."},
        {LangMessage::NoMetadata, "No metadata", "Метаданные отсутствуют"},
        {LangMessage::ReadLocalRemoteError, "Local metadata (fetch error)", "Локальные метаданные (ошибка загрузки)"},
        {LangMessage::ReadLocalOffline, "Local metadata (offline)", "Локальные метаданные (офлайн)"},
        {LangMessage::ErrorGettingMetadata, "Error getting metadata", "Ошибка получения метаданных"},
        {LangMessage::InvalidJavaInstallation, "Invalid Java Installation", "Неверная установка Java"},
    };
    return rows;
}

TEST(LangMessage, EveryMessageRendersInBothLanguages) {
    const auto& rows = all_messages();
    // The index check below cannot notice a row missing from the end, because the rows before it
    // still line up; the count does. It has to be raised together with the table when a kind is
    // added. As an ASSERT, it stops before a misaligned table produces a long run of failures.
    ASSERT_EQ(rows.size(), 86U);
    for (std::size_t i = 0; i < rows.size(); ++i) {
        const Row& row = rows[i];
        // Adds the message's debug form to a failure, so the output names the kind and not just a
        // loop index.
        SCOPED_TRACE(row.message.debug_string());
        // Ties the table to the numbering of the kinds, which starts at 0: java_installed is the
        // nineteenth row, so its kind must be 18. Leaving out a middle row makes the next kind
        // turn up one place too early.
        EXPECT_EQ(static_cast<std::size_t>(row.message.kind()), i);
        // Rendering leaves the message as it was: both columns, one after the other.
        EXPECT_EQ(row.message.to_string(Lang::English), row.english);
        EXPECT_EQ(row.message.to_string(Lang::Russian), row.russian);
        // English is asked for a second time after Russian, so a rendering that used up or altered
        // the stored text would show here.
        EXPECT_EQ(row.message.to_string(Lang::English), row.english);
    }
}

// Parameters are neither trimmed, quoted nor replaced by a default. The fixed words around them
// keep their own spaces, which is why an empty version leaves two spaces in a row in "Java
// installed".
TEST(LangMessage, ParametersAreInsertedExactlyAsGiven) {
    // Empty, multi-line and quoted texts go in untouched.
    EXPECT_EQ(LangMessage::java_installed("").to_string(Lang::English), "Java  installed");
    EXPECT_EQ(LangMessage::need_java("").to_string(Lang::Russian), "Java  не установлена");
    // The parameter begins with a space of its own, so two follow the colon; its line break,
    // quotes and final space come through as well.
    EXPECT_EQ(LangMessage::process_error_code(" 1\n\"2\" ").to_string(Lang::English),
              "Process exited with code:  1\n\"2\" ");
    // With nothing to insert, the text ends in the space that normally precedes the name.
    EXPECT_EQ(LangMessage::authorize_using("").to_string(Lang::Russian), "Авторизуйтесь через ");

    // The browser prompt never shows its link, the device prompt only its code.
    EXPECT_EQ(LangMessage::auth_message("https://a.example").to_string(Lang::English),
              LangMessage::auth_message("https://b.example").to_string(Lang::English));
    // An empty code still gives the complete prompt, ending after the colon and its space. The
    // link is passed in but does not appear.
    EXPECT_EQ(LangMessage::device_auth_message("https://d.example", "").to_string(Lang::English),
              "Authorize in the browser window.\nOr open the link manually and enter the code: ");
}

// The link is left out of the rendered prompt, so url() is how a caller gets at it to open or copy
// it.
TEST(LangMessage, KeepsTheLinkOfSignInPrompts) {
    EXPECT_EQ(LangMessage::auth_message("https://a.example").url(), "https://a.example");
    // The link and the code are separate texts; url() must give the first and not the code.
    EXPECT_EQ(LangMessage::device_auth_message("https://d.example", "C0DE").url(), "https://d.example");
    // A kind that has no link answers with an empty string, so callers can ask any message without
    // checking its kind first.
    EXPECT_EQ(LangMessage::authorize_using("Ely.by").url(), "");
}

// Two messages are equal when both the kind and the stored texts match. The pairs below change one
// of the two at a time.
TEST(LangMessage, ComparesByKindAndTexts) {
    // A message can be compared directly with a bare kind when that kind carries no text.
    EXPECT_EQ(LangMessage(LangMessage::Launch), LangMessage::Launch);
    EXPECT_NE(LangMessage(LangMessage::Launch), LangMessage::Launching);
    EXPECT_EQ(LangMessage::java_installed("17"), LangMessage::java_installed("17"));
    // Same kind, different version: looking at the kind alone would wrongly call these equal.
    EXPECT_NE(LangMessage::java_installed("17"), LangMessage::java_installed("8"));
    // Same version, different kind: looking at the text alone would wrongly call these equal.
    EXPECT_NE(LangMessage::java_installed("17"), LangMessage::need_java("17"));
}

// The form differs by kind: a bare kind prints just its name, links, codes and versions print as
// named fields in braces, and the sign-in service and the exit code print as a plain quoted value
// in parentheses.
TEST(LangMessage, DebugFormNamesTheKindAndQuotesItsTexts) {
    // In the last case the seven characters a, quote, b, backslash, c, line break, d become ten,
    // as the quote, the backslash and the line break each take two. An empty text still shows its
    // pair of quotes, so it can be told from a kind without a text.
    const std::vector<std::pair<LangMessage, std::string>> cases{
        {LangMessage::AuthTimeout, "AuthTimeout"},
        {LangMessage::InvalidJavaInstallation, "InvalidJavaInstallation"},
        {LangMessage::auth_message("https://a.example"), R"(AuthMessage { url: "https://a.example" })"},
        {LangMessage::device_auth_message("https://d.example", "C0DE"),
         R"(DeviceAuthMessage { url: "https://d.example", code: "C0DE" })"},
        {LangMessage::java_installed("17"), R"(JavaInstalled { version: "17" })"},
        {LangMessage::need_java(""), R"(NeedJava { version: "" })"},
        {LangMessage::authorize_using("Ely.by"), R"(AuthorizeUsing("Ely.by"))"},
        {LangMessage::process_error_code("1"), R"(ProcessErrorCode("1"))"},
        // Quotes, backslashes and line breaks are escaped, so the form stays one readable line.
        {LangMessage::authorize_using("a\"b\\c\nd"), R"(AuthorizeUsing("a\"b\\c\nd"))"},
    };
    for (const auto& [message, expected] : cases) {
        EXPECT_EQ(message.debug_string(), expected);
        // Streaming must give the same form as debug_string. GoogleTest prints values through this
        // operator, so it is also what a failed comparison of two messages shows.
        std::ostringstream printed;
        printed << message;
        EXPECT_EQ(printed.str(), expected);
    }
}

}  // namespace
