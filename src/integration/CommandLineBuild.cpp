#include "integration/CommandLineBuild.h"

#include "integration/Utf8Path.h"

#include <algorithm>
#include <string_view>

namespace kestrio {
namespace {

std::string QuoteArgument(std::string_view text)
{
    std::string quoted = "\"";
    std::size_t backslashes = 0;
    for (const char c : text) {
        if (c == '\\') {
            ++backslashes;
            continue;
        }
        // Backslashes count only before a quote: there they are doubled, and the quote escaped.
        quoted.append(c == '"' ? backslashes * 2 + 1 : backslashes, '\\');
        quoted += c;
        backslashes = 0;
    }
    quoted.append(backslashes * 2, '\\');
    return quoted + '"';
}

} // namespace

std::string BuildCommandLine(const std::filesystem::path& program, const std::vector<std::string>& arguments)
{
    std::string commandLine = QuoteArgument(PathToUtf8(program));
    for (const std::string& argument : arguments) {
        // Codes up to 32 would also be lost to the trimming of RunAndWait at the line's end.
        const bool plain = !argument.empty() && std::ranges::none_of(argument, [](char c) {
            return c == '"' || static_cast<unsigned char>(c) <= 32;
        });
        commandLine += ' ';
        commandLine += plain ? argument : QuoteArgument(argument);
    }
    return commandLine;
}

} // namespace kestrio
