#pragma once

// Text that came from the update host, made fit for an error message.

#include <cstddef>
#include <string>
#include <string_view>

namespace kestrio {

// A captive portal answers every link with a whole page; a message keeps its first characters.
inline constexpr std::size_t LongestHostExcerpt = 200;

// text cut to its first LongestHostExcerpt bytes, never inside a UTF-8 character, with "..."
// where it was cut, and its control characters written as \xHH: a host's line breaks must not
// lay out the message a user reads as if it were the program's own.
inline std::string HostTextExcerpt(std::string_view text)
{
    std::size_t end = text.size();
    if (end > LongestHostExcerpt) {
        end = LongestHostExcerpt;
        while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80)
            --end;
    }
    constexpr char Digits[] = "0123456789abcdef";
    std::string excerpt;
    for (const char c : text.substr(0, end)) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte >= 0x20 && byte != 0x7f)
            excerpt += c;
        else
            excerpt += {'\\', 'x', Digits[byte >> 4], Digits[byte & 0xf]};
    }
    return end < text.size() ? excerpt + "..." : excerpt;
}

} // namespace kestrio
