#pragma once

// The one conversion between UTF-8 text and paths. path(std::string) and path::string() use the
// ANSI code page on Windows, which cannot hold every name; these never lose a character.

#include <filesystem>
#include <string>
#include <string_view>

namespace kestrio {

inline std::filesystem::path PathFromUtf8(std::string_view text)
{
    return std::filesystem::path(std::u8string(text.begin(), text.end()));
}

inline std::string PathToUtf8(const std::filesystem::path& path)
{
    const std::u8string text = path.u8string();
    return std::string(text.begin(), text.end());
}

// With "/" between the parts on every system, for keys and messages that must not vary.
inline std::string GenericPathToUtf8(const std::filesystem::path& path)
{
    const std::u8string text = path.generic_u8string();
    return std::string(text.begin(), text.end());
}

} // namespace kestrio
