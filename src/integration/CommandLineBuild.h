#pragma once

// Command lines are written by the Windows rules on every system, so one text serves both.

#include <filesystem>
#include <string>
#include <vector>

namespace kestrio {

// The command line that gives program exactly these arguments under the Windows rules: the
// program quoted, an argument quoted when it is empty or holds a blank or a quote, quotes and
// the backslashes before them escaped.
std::string BuildCommandLine(const std::filesystem::path& program, const std::vector<std::string>& arguments);

} // namespace kestrio
