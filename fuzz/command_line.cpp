// Command lines taken apart: no text makes the splitter fail, and the program found for an
// unquoted line is a prefix of it.

#include "FuzzSupport.h"

#include "integration/posix/CommandLine.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    using namespace kestrio;
    const std::string_view text = fuzz::Text(data, size);
    SplitArguments(text);
    TrimControlAndBlank(text);
    // Every path with a "/" counts as an existing file, which takes the longest route.
    const CommandLine line = ParseCommandLine(text, [](const std::string& path) { return path.find('/') != std::string::npos; });
    if (!text.starts_with('"'))
        fuzz::Require(text.starts_with(line.program), "an unquoted program is where the line begins");
    return 0;
}
