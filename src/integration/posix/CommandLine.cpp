#include "integration/posix/CommandLine.h"

#include <utility>

namespace kestrio {
namespace {

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

} // namespace

std::string_view TrimControlAndBlank(std::string_view text)
{
    const auto isTrimmed = [](char c) { return static_cast<unsigned char>(c) <= 32; };
    while (!text.empty() && isTrimmed(text.front()))
        text.remove_prefix(1);
    while (!text.empty() && isTrimmed(text.back()))
        text.remove_suffix(1);
    return text;
}

std::vector<std::string> SplitArguments(std::string_view text)
{
    std::vector<std::string> arguments;
    std::string current;
    bool inArgument = false;
    bool quoted = false;
    std::size_t i = 0;
    while (i < text.size()) {
        const char c = text[i];
        if (IsBlank(c) && !quoted) {
            if (inArgument)
                arguments.push_back(std::exchange(current, {}));
            inArgument = false;
            ++i;
            continue;
        }
        inArgument = true;
        if (c == '\\') {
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
    if (inArgument)
        arguments.push_back(std::move(current));
    return arguments;
}

CommandLine ParseCommandLine(std::string_view text,
                             const std::function<bool(const std::string&)>& isExistingFile)
{
    if (text.starts_with('"')) {
        const std::size_t close = text.find('"', 1);
        if (close == std::string_view::npos)
            return {std::string(text.substr(1)), {}};
        return {std::string(text.substr(1, close - 1)), SplitArguments(text.substr(close + 1))};
    }
    for (std::size_t end = 0; end != std::string_view::npos;) {
        end = text.find_first_of(" \t", end + 1);
        const std::string candidate(text.substr(0, end));
        if (candidate.find('/') != std::string::npos && isExistingFile(candidate))
            return {candidate, end == std::string_view::npos ? std::vector<std::string>{}
                                                             : SplitArguments(text.substr(end))};
    }
    const std::size_t firstBlank = text.find_first_of(" \t");
    if (firstBlank == std::string_view::npos)
        return {std::string(text), {}};
    return {std::string(text.substr(0, firstBlank)), SplitArguments(text.substr(firstBlank))};
}

} // namespace kestrio
