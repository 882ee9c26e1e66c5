/*
 * Keeps a constant table of keyed texts, each with an English and a Russian version, plus one
 * current language that every caller shares. MessageText scans the table for a key and returns the
 * column the current language picks. The caption getters return whole caption sets for that
 * language. A shared mutex lets the main thread and the status monitor's thread read at the same
 * time, while SelectLanguage takes it exclusively, so a lookup sees either the old language or the
 * new one. The English main captions come from DesignCaptions; the Russian ones and both warning
 * caption sets live here.
 */
#include "app/window/MessageCatalogue.h"

#include "app/window/FormDesign.h"

#include "integration/AsciiCase.h"

#include <array>
#include <mutex>
#include <shared_mutex>

namespace kestrio {
namespace {

// One table row holds the lookup key and its two translations, all views into string literals, so
// the table needs no run-time construction and can be constexpr.
struct TEntry {
    std::string_view FKey;
    std::string_view FEnglish;
    std::string_view FRussian;
};

// Line breaks are CR LF, as the multi-line controls expect them.
constexpr auto Entries = std::to_array<TEntry>({
    {"ids_checkinternetconnection", "Checking Internet Connection...", "Проверка интернет-соединения..."},
    {"ids_nointernet", "Internet connection not established. Check your firewall settings or try again later.",
     "Соединение с интернетом отсутствует. Проверьте настройки файервола или попробуйте позже."},
    {"ids_hostunreachable", "The update host could not be reached. Try again later.",
     "Сервер обновлений недоступен. Попробуйте позже."},
    {"ids_hostversionunreadable", "The update host answered, but its version information could not be read. Try again later.",
     "Сервер обновлений ответил, но сведения о версии прочитать не удалось. Попробуйте позже."},
    {"ids_programwillclose", "The program will be closed.", "Программа будет закрыта."},
    {"ids_checkupdates", "Checking for Updates...", "Поиск обновлений..."},
    {"ids_centerupdate",
     "The Library Installer program update is detected. Click\r\nthe 'Update Library Installer' button.",
     "Обнаружено обновление программы. Нажмите кнопку\r\n'Обновить установщик библиотеки'."},
    {"ids_libraryupdate", "The Autogen Library update is detected. Click the 'Update Autogen Library' button.",
     "Обнаружено обновление библиотеки. Нажмите кнопку ''Обновить библиотеку автогена'."},
    {"ids_noupdates", "No updates.", "Обновления отсутствуют."},
    {"ids_programready",
     "The program is ready to install Kestrio Autogen Library. Click the 'Install Autogen Library' button.",
     "Программа готова установить библиотеку автогена. Нажмите кнопку 'Установить библиотеку автогена'."},
    {"ids_pleasewait", "Please wait\u2026", "Пожалуйста, подождите..."},
    {"ids_installsuccess", "Kestrio Autogen Library\r\nwas installed successfully",
     "Библиотека автогена\r\nуспешно установлена."},
    {"ids_removesuccess", "Kestrio Autogen Library\r\nwas removed successfully", "Библиотека автогена\r\nуспешно удалена."},
    {"ids_updatesuccess", "Kestrio Autogen Library\r\nwas updated successfully",
     "Библиотека автогена\r\nуспешно обновлена."},
    {"ids_promptselectoutdir",
     "Please specify the desired directory where to install the autogen library. In this directory, the "
     "''Kestrio Autogen Library'' folder will be created automatically.",
     "Укажите директорию для установки библиотеки автогена. В указанной директории будет создана папка "
     "'Kestrio Autogen Library'."},
    {"ids_manuallywarning",
     "You are suggested to install Kestrio Autogen Library.\r\n"
     "If you installed Kestrio Autogen Library\r\n"
     "in manual mode early (non auto installation version) -\r\n"
     "please remove this version from simulator`s Scenery Library\r\n"
     "before installing current product.",
     "Вам предлагается установить Kestrio Autogen Library.\r\n"
     "Если Вами ранее устанавливалась версия Kestrio Autogen Library\r\n"
     "в ручном режиме (не автоматически устанавливаемый пакет) \u2013\r\n"
     "пожалуйста, удалите ее в библиотеке сценариев симулятора\r\n"
     "перед установкой данного продукта."},
    {"ids_installlibrary", "Install Autogen Library", "Установить библиотеку автогена"},
    {"ids_removelibrary", "Remove Autogen Library", "Удалить библиотеку автогена"},
    {"ids_updatelibrary", "Update Autogen Library", "Обновить библиотеку автогена"},
    {"ids_updatecenter", "Update Library Installer", "Обновить установщик библиотеки"},
    {"ids_autoupdaterunning",
     "An automatic update of the Autogen Library is in progress. Please start the program again when it has finished.",
     "Идет автоматическое обновление библиотеки автогена. Пожалуйста, запустите программу снова, когда оно завершится."},
});

// Russian main captions in TMainCaptions member order: the installed-version label, the remove
// box, the four command captions, then the automatic-updates box.
const TMainCaptions RussianMainCaptions{
    "Установленная версия:",        "Удалить библиотеку автогена",    "Установить библиотеку автогена",
    "Удалить библиотеку автогена", "Обновить библиотеку автогена", "Обновить установщик библиотеки",
    "Обновлять автоматически",
};
// English warning button captions in TWarningCaptions order: the yes button first, then the no
// button.
const TWarningCaptions EnglishWarningCaptions{
    "I've the manually installed Library and now I will remove it (the Installer will close)",
    "I don't have the previously manually installed Library and I will continue the installation",
};
const TWarningCaptions RussianWarningCaptions{
    "Да, библиотека установлена вручную, и сейчас я удалю ее (установщик закроется)",
    "Прежняя ручная версия Библиотеки отсутствует, я продолжу установку",
};

// Lookups share it; a language switch holds it alone.
std::shared_mutex CatalogueLock;
// Starts as English. Only SelectLanguage writes it, and only ever with LangEnglish or LangRussian,
// so readers test it against LangRussian alone.
int Language = LangEnglish;

} // namespace

std::string MessageText(std::string_view key)
{
    // The table is constant, so the shared lock is there for the read of Language below; it is
    // held across the whole scan.
    const std::shared_lock lock(CatalogueLock);
    // Linear scan in which the first key equal ignoring ASCII case wins; for example
    // "IDS_NoUpdates" finds ids_noupdates.
    for (const TEntry& entry : Entries)
        if (EqualIgnoringAsciiCase(entry.FKey, key))
            return std::string(Language == LangRussian ? entry.FRussian : entry.FEnglish);
    // An unknown key raises rather than giving a text; for example, key "ids_x" raises with the
    // message Constant "ids_x" not found.
    throw EConstantNotFound("Constant \"" + std::string(key) + "\" not found");
}

void SelectLanguage(int langId)
{
    // The exclusive lock waits until running lookups finish, so none of them reads a half-switched
    // language.
    const std::unique_lock lock(CatalogueLock);
    // Any id other than LangRussian collapses to English; for example, SelectLanguage(1058) stores
    // English, while SelectUserLanguage(1058) stores Russian.
    Language = langId == LangRussian ? LangRussian : LangEnglish;
}

int CurrentLanguage()
{
    const std::shared_lock lock(CatalogueLock);
    return Language;
}

// Only ever switches to Russian; for any other id the current language stays as it was and is not
// reset to English.
void SelectUserLanguage(int userLanguageId)
{
    constexpr int Ukrainian = 1058;
    constexpr int Belarusian = 1059;
    if (userLanguageId == LangRussian || userLanguageId == Ukrainian || userLanguageId == Belarusian)
        SelectLanguage(LangRussian);
}

TMainCaptions MainCaptions()
{
    const std::shared_lock lock(CatalogueLock);
    // Returns a copy, so a later language switch leaves the captions a caller already holds
    // unchanged.
    return Language == LangRussian ? RussianMainCaptions : DesignCaptions();
}

TWarningCaptions WarningCaptions()
{
    const std::shared_lock lock(CatalogueLock);
    // Also a copy, chosen under the same shared lock as the main captions.
    return Language == LangRussian ? RussianWarningCaptions : EnglishWarningCaptions;
}

} // namespace kestrio
