#pragma once

// Access keys for captions that come without them: each caption of a window gets the first of
// its letters that no caption before it has taken.

#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

namespace kestrio {

// The captions in order of precedence, each with its access key marked by "&" (an "&" of the
// text itself doubled); a caption whose letters are all taken gets none.
std::vector<std::wstring> WithMnemonics(std::initializer_list<std::wstring_view> captions);

} // namespace kestrio
