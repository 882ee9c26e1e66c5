/*
 * Pins the message catalogue: exact texts per language, keys matched without regard to ASCII case,
 * an exception naming a missing key, the mapping from user language to catalogue language, and
 * English as the fallback. The selected language is process-wide, so the fixture's destructor
 * returns it to English after each test.
 */
#include "app/window/MessageCatalogue.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace kestrio {
namespace {

using ::testing::HasSubstr;
using ::testing::ThrowsMessage;

class MessageCatalogueTest : public ::testing::Test {
protected:
    ~MessageCatalogueTest() override { SelectLanguage(LangEnglish); }
};

struct TextCase {
    int language;
    const char* key;
    std::string text;
};

TEST_F(MessageCatalogueTest, TextsKeepTheirExactCharacters)
{
    // Texts are compared byte for byte, including doubled single quotes, escaped characters and
    // \r\n line breaks, so any change to a catalogue text fails here.
    const TextCase cases[] = {
        {LangEnglish, "ids_pleasewait", "Please wait\xE2\x80\xA6"}, // one U+2026
        {LangRussian, "ids_pleasewait", "Пожалуйста, подождите..."},
        {LangRussian, "ids_libraryupdate",
         "Обнаружено обновление библиотеки. Нажмите кнопку ''Обновить библиотеку автогена'."},
        {LangEnglish, "ids_promptselectoutdir",
         "Please specify the desired directory where to install the autogen library. In this directory, the "
         "''Kestrio Autogen Library'' folder will be created automatically."},
        {LangEnglish, "ids_centerupdate",
         "The Library Installer program update is detected. Click\r\nthe 'Update Library Installer' button."},
        {LangEnglish, "ids_installsuccess", "Kestrio Autogen Library\r\nwas installed successfully"},
        {LangRussian, "ids_updatesuccess", "Библиотека автогена\r\nуспешно обновлена."},
        {LangEnglish, "ids_manuallywarning",
         "You are suggested to install Kestrio Autogen Library.\r\n"
         "If you installed Kestrio Autogen Library\r\n"
         "in manual mode early (non auto installation version) -\r\n"
         "please remove this version from simulator\x60s Scenery Library\r\n"
         "before installing current product."},
        {LangRussian, "ids_manuallywarning",
         "Вам предлагается установить Kestrio Autogen Library.\r\n"
         "Если Вами ранее устанавливалась версия Kestrio Autogen Library\r\n"
         "в ручном режиме (не автоматически устанавливаемый пакет) \xE2\x80\x93\r\n" // en dash
         "пожалуйста, удалите ее в библиотеке сценариев симулятора\r\n"
         "перед установкой данного продукта."},
        {LangEnglish, "ids_autoupdaterunning",
         "An automatic update of the Autogen Library is in progress. Please start the program again when it has finished."},
        {LangRussian, "ids_autoupdaterunning",
         "Идет автоматическое обновление библиотеки автогена. Пожалуйста, запустите программу снова, когда оно завершится."},
    };
    for (const TextCase& c : cases) {
        SelectLanguage(c.language);
        EXPECT_EQ(MessageText(c.key), c.text) << c.key << " in " << c.language;
    }
}

TEST_F(MessageCatalogueTest, KeysCompareIgnoringAsciiCase)
{
    // Upper-case and mixed-case forms of the key must give the same text in both languages.
    for (const int language : {LangEnglish, LangRussian}) {
        SelectLanguage(language);
        const std::string text = MessageText("ids_noupdates");
        EXPECT_EQ(MessageText("IDS_NOUPDATES"), text);
        EXPECT_EQ(MessageText("Ids_NoUpdates"), text);
    }
    // The loop ends with Russian selected, so this line checks the Russian text outside the loop.
    EXPECT_EQ(MessageText("ids_noupdates"), "Обновления отсутствуют.");
}

TEST_F(MessageCatalogueTest, MissingKeyFailsWithTheKeyInTheText)
{
    // The exception text quotes the key exactly as it was asked for.
    EXPECT_THAT([] { MessageText("ids_nosuchtext"); },
                ThrowsMessage<EConstantNotFound>("Constant \"ids_nosuchtext\" not found"));
    // A key differing by more than ASCII case is another key.
    EXPECT_THAT([] { MessageText("ids_noupdates "); }, ThrowsMessage<EConstantNotFound>(HasSubstr("ids_noupdates ")));
}

TEST_F(MessageCatalogueTest, UserLanguagePicksRussianForRussianUkrainianAndBelarusianOnly)
{
    // Only the first three codes must select Russian; the others, including 0, must give English.
    const std::pair<int, bool> cases[] = {
        {0x0419, true}, {0x0422, true}, {0x0423, true}, {0x0409, false}, {0x0819, false}, {0, false},
    };
    for (const auto& [userLanguage, russian] : cases) {
        // Resetting to English first keeps a case that expects English from passing only because
        // the language was left unchanged.
        SelectLanguage(LangEnglish);
        SelectUserLanguage(userLanguage);
        SCOPED_TRACE(userLanguage);
        EXPECT_EQ(CurrentLanguage(), russian ? LangRussian : LangEnglish);
        // The message text, the main captions and the warning captions must all follow the
        // selected language.
        EXPECT_EQ(MessageText("ids_updatecenter"), russian ? "Обновить установщик библиотеки" : "Update Library Installer");
        EXPECT_EQ(MainCaptions().actScheduler, russian ? "Обновлять автоматически" : "Install updates automatically");
        EXPECT_EQ(WarningCaptions().bNoIContine,
                  russian ? "Прежняя ручная версия Библиотеки отсутствует, я продолжу установку"
                          : "I don't have the previously manually installed Library and I will continue the installation");
    }
}

TEST_F(MessageCatalogueTest, LanguageWithoutTranslationGivesEnglish)
{
    // Russian is selected first, so falling back to English must replace it rather than keep the
    // previous language.
    SelectLanguage(LangRussian);
    SelectLanguage(1058); // no translation of its own
    EXPECT_EQ(CurrentLanguage(), LangEnglish);
    EXPECT_EQ(MessageText("ids_noupdates"), "No updates.");
    EXPECT_EQ(MainCaptions().lInstalledVersion, "Library Version:");
}

} // namespace
} // namespace kestrio
