#pragma once

// Letter case as the product's names compare it: a to z and A to Z only, whatever the locale;
// every other character, also a non-ASCII letter, stays as it is.

#include <algorithm>
#include <string>
#include <string_view>

namespace kestrio {

namespace detail {

template <class Char>
constexpr Char UpperAsciiLetter(Char c)
{
    return c >= 'a' && c <= 'z' ? static_cast<Char>(c - 'a' + 'A') : c;
}

template <class Char>
bool EqualIgnoringAsciiCaseOf(std::basic_string_view<Char> a, std::basic_string_view<Char> b)
{
    return std::ranges::equal(a, b, {}, UpperAsciiLetter<Char>, UpperAsciiLetter<Char>);
}

} // namespace detail

inline char UpperAscii(char c)
{
    return detail::UpperAsciiLetter(c);
}

inline std::string UpperAscii(std::string_view text)
{
    std::string upper(text);
    std::ranges::transform(upper, upper.begin(), [](char c) { return UpperAscii(c); });
    return upper;
}

inline bool EqualIgnoringAsciiCase(std::string_view a, std::string_view b)
{
    return detail::EqualIgnoringAsciiCaseOf(a, b);
}

// The UTF-16 text of the Windows calls, whose a to z are the same code units.
inline bool EqualIgnoringAsciiCase(std::wstring_view a, std::wstring_view b)
{
    return detail::EqualIgnoringAsciiCaseOf(a, b);
}

} // namespace kestrio
