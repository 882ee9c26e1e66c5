// The merger tool of the test packages on Linux: a shell script.

#include "support/LibraryFixture.h"

#include "integration/Constants.h"

namespace kestrio::test {

testkit::PackageEntry MergerEntry(const std::filesystem::path& argumentsFile)
{
    std::string quoted = "'";
    for (const char c : argumentsFile.string())
        quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return {std::string(MergerFileName), "#!/bin/sh\nfor a in \"$@\"; do echo \"$a\"; done > " + quoted + "'\n", 0755};
}

std::string ReadMergerArguments(const std::filesystem::path& argumentsFile) { return ReadFile(argumentsFile); }

} // namespace kestrio::test
