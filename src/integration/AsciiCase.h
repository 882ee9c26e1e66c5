#pragma once

// Letter case as the product's names compare it: a to z and A to Z only, whatever the locale;
// every other character, also a non-ASCII letter, stays as it is.

#include <algorithm>
#include <string>
#include <string_view>

namespace kestrio {

inline char UpperAscii(char c)
{
    return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
}

inline std::string UpperAscii(std::string_view text)
{
    std::string upper(text);
    std::ranges::transform(upper, upper.begin(), [](char c) { return UpperAscii(c); });
    return upper;
}

inline bool EqualIgnoringAsciiCase(std::string_view a, std::string_view b)
{
    return std::ranges::equal(a, b, {}, [](char c) { return UpperAscii(c); }, [](char c) { return UpperAscii(c); });
}

} // namespace kestrio
