#pragma once

// The keyed texts the program shows, in English or Russian, and the translated window captions.
// Read from the main thread and the status monitor's thread.

#include "app/window/WindowCaptions.h"

#include <stdexcept>
#include <string>
#include <string_view>

namespace kestrio {

inline constexpr int LangEnglish = 1033;
inline constexpr int LangRussian = 1049;

// "Constant "<key>" not found"
class EConstantNotFound : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The current text of key, compared ignoring ASCII case.
std::string MessageText(std::string_view key);

// Makes langId current; a language without a translation gives English.
void SelectLanguage(int langId);
int CurrentLanguage();
// Russian for users of Russian, Ukrainian or Belarusian (the whole id, sublanguage included).
void SelectUserLanguage(int userLanguageId);

TMainCaptions MainCaptions();
TWarningCaptions WarningCaptions();

} // namespace kestrio
