#pragma once

// Command lines are written by the Windows rules on every system, so one text serves both.

#include <algorithm>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace kestrio {

// The command line that gives program exactly these arguments under the Windows rules: the
// program quoted, an argument quoted when it is empty or holds a blank or a quote, quotes and
// the backslashes before them escaped.
std::string BuildCommandLine(const std::filesystem::path& program, const std::vector<std::string>& arguments);

// One text in quotes as the Windows start-up code splits it back: backslashes count only before
// a quote, where they are doubled and the quote escaped. Inline, as TrimControlAndBlank below.
inline std::string QuoteArgument(std::string_view text)
{
    std::string quoted = "\"";
    std::size_t backslashes = 0;
    for (const char c : text) {
        if (c == '\\') {
            ++backslashes;
            continue;
        }
        quoted.append(c == '"' ? backslashes * 2 + 1 : backslashes, '\\');
        quoted += c;
        backslashes = 0;
    }
    quoted.append(backslashes * 2, '\\');
    return quoted + '"';
}

// The arguments alone, separated by blanks, each quoted where the Windows rules need it.
inline std::string BuildArgumentsLine(const std::vector<std::string>& arguments)
{
    std::string line;
    for (const std::string& argument : arguments) {
        // Codes up to 32 would also be lost to the trimming of RunAndWait at the line's end.
        const bool plain = !argument.empty() && std::ranges::none_of(argument, [](char c) {
            return c == '"' || static_cast<unsigned char>(c) <= 32;
        });
        line += line.empty() ? "" : " ";
        line += plain ? argument : QuoteArgument(argument);
    }
    return line;
}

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
