#pragma once

// FNV-1a 64 as 16 lowercase hex digits: a short, stable fingerprint of a text, enough to tell
// one from another or a changed copy from the original; no defence against anyone.

#include <cstdint>
#include <string>
#include <string_view>

namespace kestrio {

inline std::string Fnv1aHex(std::string_view text)
{
    std::uint64_t hash = 0xcbf29ce484222325u;
    for (const char c : text)
        hash = (hash ^ static_cast<unsigned char>(c)) * 0x100000001b3u;
    static constexpr std::string_view digits = "0123456789abcdef";
    std::string hex(16, '0');
    for (std::size_t i = 16; i-- > 0; hash >>= 4)
        hex[i] = digits[hash & 15];
    return hex;
}

} // namespace kestrio
