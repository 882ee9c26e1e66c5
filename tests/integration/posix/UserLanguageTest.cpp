/*
 * Checks how the user's language is found on POSIX: LanguageIdOfLocale maps a locale name to a
 * Windows language id, and GetUserLanguageID takes the locale from the first non-empty of LC_ALL,
 * LC_MESSAGES and LANG.
 */
#include "integration/OsServices.h"
#include "integration/posix/LocaleLanguage.h"
#include "support/ScopedVariable.h"

#include <gtest/gtest.h>

namespace kestrio {
namespace {

using test::ScopedVariable;

TEST(UserLanguageTest, LocaleNamesMapToWindowsLanguageIds)
{
    // The codeset after the dot and the modifier after @ do not matter, and case is ignored, as
    // RU_ru shows. The territory chooses among a language's ids only where it is listed, as ru_MD
    // does against ru_RU.
    const std::pair<const char*, int> cases[] = {
        {"ru_RU.UTF-8", 1049}, {"uk_UA.UTF-8", 1058}, {"be_BY.UTF-8@latin", 1059},
        {"ru_MD", 0x0819},     {"en_US.UTF-8", 1033}, {"en_GB.ISO-8859-1", 2057},
        {"de_DE@euro", 1031},  {"fr_FR", 1036},       {"es_ES.UTF-8", 3082},
        {"it_IT", 1040},       {"pl_PL", 1045},       {"cs_CZ", 1029},
        {"pt_BR", 1046},       {"zh_TW.Big5", 1028},  {"RU_ru", 1049},
        // A territory that is missing or not listed: the language's main id.
        {"ru", 1049},          {"uk", 1058},          {"be", 1059},
        {"en", 1033},          {"ru_UA.UTF-8", 1049}, {"de_BE", 1031},
        // Nothing to go by: English (US).
        {"C", 1033},           {"C.UTF-8", 1033},     {"POSIX", 1033},
        {"", 1033},            {"xx_YY", 1033},
    };
    for (const auto& [locale, id] : cases)
        EXPECT_EQ(LanguageIdOfLocale(locale), id) << locale;
}

TEST(UserLanguageTest, FirstNonEmptyOfTheLocaleVariablesDecides)
{
    struct Case {
        std::optional<std::string> all, messages, lang;
        int id;
    };
    // The second case shows that an empty LC_ALL is passed over like an unset one; with all three
    // unset the answer is English (US).
    const Case cases[] = {
        {"uk_UA.UTF-8", "de_DE.UTF-8", "fr_FR.UTF-8", 1058},
        {"", "be_BY.UTF-8", "fr_FR.UTF-8", 1059},
        {std::nullopt, std::nullopt, "ru_RU.UTF-8", 1049},
        {std::nullopt, std::nullopt, std::nullopt, 1033},
    };
    for (const Case& c : cases) {
        // Each ScopedVariable applies one case's value, with nullopt standing for an unset
        // variable, until the iteration ends.
        ScopedVariable all("LC_ALL", c.all);
        ScopedVariable messages("LC_MESSAGES", c.messages);
        ScopedVariable lang("LANG", c.lang);
        EXPECT_EQ(GetUserLanguageID(), c.id) << c.all.value_or("-") << c.messages.value_or("-");
    }
}

} // namespace
} // namespace kestrio
