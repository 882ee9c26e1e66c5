#pragma once

// Text that came from the update host, made fit for an error message.

#include <cstddef>
#include <string>
#include <string_view>

namespace kestrio {

// A captive portal answers every link with a whole page; a message keeps its first characters.
inline constexpr std::size_t LongestHostExcerpt = 200;

// text cut to its first LongestHostExcerpt bytes, never inside a UTF-8 character, with "..."
// where it was cut.
inline std::string HostTextExcerpt(std::string_view text)
{
    if (text.size() <= LongestHostExcerpt)
        return std::string(text);
    std::size_t end = LongestHostExcerpt;
    while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80)
        --end;
    return std::string(text.substr(0, end)) + "...";
}

} // namespace kestrio
