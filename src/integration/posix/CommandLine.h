#pragma once

// Windows command lines taken apart the way the Windows loader and C runtime do it, so that a
// caller can build one text for either system.

#include "integration/CommandLineBuild.h"

#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace kestrio {

struct CommandLine {
    std::string program;
    std::vector<std::string> arguments;
};

// Arguments separated by blanks, with quotes and backslashes treated as the C runtime does:
// 2n backslashes and a quote give n backslashes and toggle quoting, 2n+1 give n and a literal
// quote, "" inside quotes is a literal quote, backslashes elsewhere are literal.
std::vector<std::string> SplitArguments(std::string_view text);

// A quoted program runs to its closing quote. An unquoted one is the shortest prefix ending at a
// blank that is a path (holds a "/") to an existing file, since a program path may contain
// spaces; else the first word.
CommandLine ParseCommandLine(std::string_view text,
                             const std::function<bool(const std::string&)>& isExistingFile);

} // namespace kestrio
