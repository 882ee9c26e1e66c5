#pragma once

// Command lines are written by the Windows rules on every system, so one text serves both.

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace kestrio {

// The command line that gives program exactly these arguments under the Windows rules: the
// program quoted, an argument quoted when it is empty or holds a blank or a quote, quotes and
// the backslashes before them escaped.
std::string BuildCommandLine(const std::filesystem::path& program, const std::vector<std::string>& arguments);

// The text without the characters of codes 0 to 32 at either end, as a command line is read.
// Inline, so that the OS backends below this layer share it without linking it.
inline std::string_view TrimControlAndBlank(std::string_view text)
{
    const auto isControlOrBlank = [](char c) { return static_cast<unsigned char>(c) <= ' '; };
    while (!text.empty() && isControlOrBlank(text.front()))
        text.remove_prefix(1);
    while (!text.empty() && isControlOrBlank(text.back()))
        text.remove_suffix(1);
    return text;
}

} // namespace kestrio
