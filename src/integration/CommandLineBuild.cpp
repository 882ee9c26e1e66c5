/*
 * Joins the always-quoted program path to the header's argument line; an empty argument list adds
 * no trailing blank.
 */
#include "integration/CommandLineBuild.h"

#include "integration/Utf8Path.h"

namespace kestrio {

std::string BuildCommandLine(const std::filesystem::path& program, const std::vector<std::string>& arguments)
{
    const std::string line = BuildArgumentsLine(arguments);
    return QuoteArgument(PathToUtf8(program)) + (arguments.empty() ? "" : " " + line);
}

} // namespace kestrio
