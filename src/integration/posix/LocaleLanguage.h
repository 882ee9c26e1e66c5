#pragma once

#include <string_view>

namespace kestrio {

// The Windows language id of a POSIX locale name (language[_TERRITORY][.codeset][@modifier]):
// the exact language and territory, else the language's main id, else English (US).
int LanguageIdOfLocale(std::string_view locale);

} // namespace kestrio
