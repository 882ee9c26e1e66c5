/*
 * Turns the locale named by the user's environment into a numeric language id. GetUserLanguageID
 * takes the first non-empty of LC_ALL, LC_MESSAGES and LANG, and LanguageIdOfLocale splits that
 * name into a language and a territory and looks both up in LocaleLanguages. A row matching both
 * wins; otherwise the language's first row answers; otherwise EnglishUnitedStates does. Nothing is
 * kept between calls.
 */
#include "integration/OsServices.h"
#include "integration/posix/LocaleLanguage.h"

#include <cctype>
#include <cstdlib>
#include <string>

namespace kestrio {
namespace {

// One table row; the same id may sit under two language codes, as nb and no do.
struct TLocaleLanguage {
    std::string_view language;
    std::string_view territory;
    int languageId;
};

// A language's first row is its main id, used when the territory is missing or not listed.
constexpr TLocaleLanguage LocaleLanguages[] = {
    {"ru", "RU", 0x0419}, {"ru", "MD", 0x0819},
    {"uk", "UA", 0x0422},
    {"be", "BY", 0x0423},
    {"en", "US", 0x0409}, {"en", "GB", 0x0809}, {"en", "AU", 0x0c09}, {"en", "CA", 0x1009},
    {"en", "NZ", 0x1409}, {"en", "IE", 0x1809}, {"en", "ZA", 0x1c09}, {"en", "IN", 0x4009},
    {"de", "DE", 0x0407}, {"de", "CH", 0x0807}, {"de", "AT", 0x0c07}, {"de", "LU", 0x1007},
    {"de", "LI", 0x1407},
    {"fr", "FR", 0x040c}, {"fr", "BE", 0x080c}, {"fr", "CA", 0x0c0c}, {"fr", "CH", 0x100c},
    {"fr", "LU", 0x140c},
    {"es", "ES", 0x0c0a}, {"es", "MX", 0x080a}, {"es", "CO", 0x240a}, {"es", "AR", 0x2c0a},
    {"es", "CL", 0x340a}, {"es", "US", 0x540a},
    {"it", "IT", 0x0410}, {"it", "CH", 0x0810},
    {"pt", "BR", 0x0416}, {"pt", "PT", 0x0816},
    {"nl", "NL", 0x0413}, {"nl", "BE", 0x0813},
    {"sv", "SE", 0x041d}, {"sv", "FI", 0x081d},
    {"zh", "CN", 0x0804}, {"zh", "TW", 0x0404}, {"zh", "HK", 0x0c04}, {"zh", "SG", 0x1004},
    {"ar", "SA", 0x0401}, {"ar", "EG", 0x0c01},
    {"nb", "NO", 0x0414}, {"no", "NO", 0x0414}, {"nn", "NO", 0x0814},
    {"pl", "PL", 0x0415}, {"cs", "CZ", 0x0405}, {"sk", "SK", 0x041b}, {"bg", "BG", 0x0402},
    {"ca", "ES", 0x0403}, {"da", "DK", 0x0406}, {"el", "GR", 0x0408}, {"fi", "FI", 0x040b},
    {"he", "IL", 0x040d}, {"hu", "HU", 0x040e}, {"is", "IS", 0x040f}, {"ja", "JP", 0x0411},
    {"ko", "KR", 0x0412}, {"ro", "RO", 0x0418}, {"hr", "HR", 0x041a}, {"sr", "RS", 0x281a},
    {"sq", "AL", 0x041c}, {"th", "TH", 0x041e}, {"tr", "TR", 0x041f}, {"id", "ID", 0x0421},
    {"sl", "SI", 0x0424}, {"et", "EE", 0x0425}, {"lv", "LV", 0x0426}, {"lt", "LT", 0x0427},
    {"fa", "IR", 0x0429}, {"vi", "VN", 0x042a}, {"hy", "AM", 0x042b}, {"az", "AZ", 0x042c},
    {"eu", "ES", 0x042d}, {"mk", "MK", 0x042f}, {"ka", "GE", 0x0437}, {"hi", "IN", 0x0439},
    {"kk", "KZ", 0x043f}, {"uz", "UZ", 0x0443},
};

// The answer for a locale whose language has no row, such as C or POSIX.
constexpr int EnglishUnitedStates = 0x0409;

// Casts each char to unsigned char before folding, because the ctype functions take only unsigned
// char values or EOF.
std::string Folded(std::string_view text, int (*fold)(int))
{
    std::string folded;
    for (const char c : text)
        folded += static_cast<char>(fold(static_cast<unsigned char>(c)));
    return folded;
}

} // namespace

int LanguageIdOfLocale(std::string_view locale)
{
    // Drops the codeset and modifier, so de_AT.UTF-8@euro becomes de_AT; with neither present,
    // npos keeps the whole name.
    locale = locale.substr(0, locale.find_first_of(".@"));
    const std::size_t separator = locale.find_first_of("_-");
    // Both halves are folded, so a name written as DE-at still matches the row de, AT.
    const std::string language = Folded(locale.substr(0, separator), std::tolower);
    // A name with no separator, such as pt, has an empty territory, which no row holds.
    const std::string territory =
        separator == std::string_view::npos ? "" : Folded(locale.substr(separator + 1), std::toupper);
    const TLocaleLanguage* main = nullptr;
    for (const TLocaleLanguage& row : LocaleLanguages) {
        if (row.language != language)
            continue;
        if (row.territory == territory)
            return row.languageId;
        // Rows stay in table order, so the first row of the language is remembered: pt alone
        // misses both pt rows and yields the BR row's id.
        if (!main)
            main = &row;
    }
    return main ? main->languageId : EnglishUnitedStates;
}

int GetUserLanguageID()
{
    // Checked in POSIX precedence order, so LC_ALL overrides the other two.
    for (const char* name : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
        const char* value = std::getenv(name);
        // An empty variable is skipped rather than read as an unknown locale.
        if (value && *value)
            return LanguageIdOfLocale(value);
    }
    return EnglishUnitedStates;
}

} // namespace kestrio
