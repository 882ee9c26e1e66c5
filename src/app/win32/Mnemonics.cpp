/*
 * Gives each caption at most one access key. Letters are compared after CharUpperBuffW folds their
 * case, and one string of keys already given is shared across all the captions, so earlier
 * captions win.
 */
#include "app/win32/Mnemonics.h"

#include <windows.h>

namespace kestrio {
namespace {

// Alt+Д and Alt+д are one key.
wchar_t Folded(wchar_t letter)
{
    wchar_t text[] = {letter, L'\0'};
    CharUpperBuffW(text, 1);
    return text[0];
}

} // namespace

std::vector<std::wstring> WithMnemonics(std::initializer_list<std::wstring_view> captions)
{
    std::wstring taken;
    std::vector<std::wstring> marked;
    for (const std::wstring_view caption : captions) {
        std::wstring text;
        bool keyed = false;
        for (const wchar_t letter : caption) {
            if (letter == L'&') {
                text += L"&&";
                continue;
            }
            // Example: for "Remove" then "Run", the first caption gets R ("&Remove"), and the
            // second skips the taken R and gets u ("R&un").
            if (!keyed && IsCharAlphaW(letter) && taken.find(Folded(letter)) == std::wstring::npos) {
                taken += Folded(letter);
                text += L'&';
                keyed = true;
            }
            text += letter;
        }
        marked.push_back(std::move(text));
    }
    return marked;
}

} // namespace kestrio
