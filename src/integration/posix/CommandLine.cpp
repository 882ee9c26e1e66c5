/*
 * Takes apart a command line written for Windows into a program and its arguments. ReadArgument
 * reads one argument, keeping quoting state and counting runs of backslashes; SplitArguments skips
 * blanks and calls it once per argument. ParseCommandLine chooses the program as a quoted
 * argument, or as the shortest blank-ended prefix holding a "/" that isExistingFile accepts, or
 * else as the first word, and splits whatever follows.
 */
#include "integration/posix/CommandLine.h"

#include <utility>

namespace kestrio {
namespace {

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

// One argument from position i, which holds no blank, to the blank that ends it; i moves there.
std::string ReadArgument(std::string_view text, std::size_t& i)
{
    std::string current;
    bool quoted = false;
    while (i < text.size()) {
        const char c = text[i];
        if (IsBlank(c) && !quoted)
            break;
        if (c == '\\') {
            // A whole run of backslashes is handled at once, because its meaning depends on what
            // follows it. For example, three backslashes before a quote give one backslash and a
            // literal quote, while four give two backslashes and leave the quote to toggle quoting
            // on the next pass.
            const std::size_t end = text.find_first_not_of('\\', i);
            const std::size_t count = (end == std::string_view::npos ? text.size() : end) - i;
            const bool beforeQuote = end != std::string_view::npos && text[end] == '"';
            current.append(beforeQuote ? count / 2 : count, '\\');
            i += count;
            if (beforeQuote && count % 2 == 1) {
                current += '"';
                ++i;
            }
        } else if (c == '"') {
            // Within quotes, a doubled quote yields one literal quote and quoting stays on.
            if (quoted && i + 1 < text.size() && text[i + 1] == '"') {
                current += '"';
                i += 2;
            } else {
                quoted = !quoted;
                ++i;
            }
        } else {
            current += c;
            ++i;
        }
    }
    return current;
}

} // namespace

std::vector<std::string> SplitArguments(std::string_view text)
{
    std::vector<std::string> arguments;
    for (std::size_t i = 0; (i = text.find_first_not_of(" \t", i)) != std::string_view::npos;)
        arguments.push_back(ReadArgument(text, i));
    return arguments;
}

CommandLine ParseCommandLine(std::string_view text,
                             const std::function<bool(const std::string&)>& isExistingFile)
{
    if (text.starts_with('"')) {
        // Read like an argument, so that a quote or trailing backslash in a path survives.
        std::size_t end = 0;
        std::string program = ReadArgument(text, end);
        return {std::move(program), SplitArguments(text.substr(end))};
    }
    // Each candidate ends at the next blank, found from one past the previous end. For "/opt/my
    // app/run -x" the candidates are "/opt/my", then "/opt/my app/run", and the last one is the
    // whole text.
    for (std::size_t end = 0; end != std::string_view::npos;) {
        end = text.find_first_of(" \t", end + 1);
        const std::string candidate(text.substr(0, end));
        if (candidate.find('/') != std::string::npos && isExistingFile(candidate))
            return {candidate, end == std::string_view::npos ? std::vector<std::string>{}
                                                             : SplitArguments(text.substr(end))};
    }
    // Without a "/" in an existing prefix, the first word is the program.
    const std::size_t firstBlank = text.find_first_of(" \t");
    if (firstBlank == std::string_view::npos)
        return {std::string(text), {}};
    return {std::string(text.substr(0, firstBlank)), SplitArguments(text.substr(firstBlank))};
}

} // namespace kestrio
