// The merger tool of the test packages on Linux: a shell script.

#include "support/LibraryFixture.h"

#include "integration/Constants.h"

namespace kestrio::test {

namespace {

testkit::PackageEntry MergerScript(const std::string& firstLines, const std::filesystem::path& argumentsFile)
{
    // The path goes into single quotes for sh, and each quote inside becomes '\'' (close, escaped
    // quote, reopen). So /tmp/a'b becomes '/tmp/a'\''b', with the closing quote added after the
    // loop.
    std::string quoted = "'";
    for (const char c : argumentsFile.string())
        quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
    // Mode 0755 makes the script executable once unpacked. firstLines runs before the arguments
    // are written.
    return {std::string(MergerFileName),
            "#!/bin/sh\n" + firstLines + "for a in \"$@\"; do echo \"$a\"; done > " + quoted + "'\n", 0755};
}

} // namespace

testkit::PackageEntry MergerEntry(const std::filesystem::path& argumentsFile) { return MergerScript("", argumentsFile); }

testkit::PackageEntry SlowMergerEntry(const std::filesystem::path& argumentsFile)
{
    return MergerScript("sleep 0.3\n", argumentsFile);
}

// The script echoes the arguments in order, one per line, so this returns them in that layout.
std::string ReadMergerArguments(const std::filesystem::path& argumentsFile) { return ReadFile(argumentsFile); }

} // namespace kestrio::test
