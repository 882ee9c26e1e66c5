// The merger tool of the test packages on Windows: the argument writer, a Windows program that
// writes its arguments (UTF-16) where KESTRIO_ARGUMENTS_FILE names.

#include "support/LibraryFixture.h"

#include "integration/Constants.h"
#include "integration/Utf8Path.h"
#include "integration/win32/WideText.h"
#include "support/win32/TempFolder.h"

#include <windows.h>

namespace kestrio::test {

testkit::PackageEntry MergerEntry(const std::filesystem::path& argumentsFile)
{
    // The merger inherits the test's environment; the last package built names the file.
    SetEnvironmentVariableW(L"KESTRIO_ARGUMENTS_FILE", argumentsFile.c_str());
    SetEnvironmentVariableW(L"KESTRIO_WAIT_MS", nullptr);
    return {std::string(MergerFileName), ReadFile(KESTRIO_ARGUMENT_WRITER_EXE)};
}

testkit::PackageEntry SlowMergerEntry(const std::filesystem::path& argumentsFile)
{
    SetEnvironmentVariableW(L"KESTRIO_WAIT_MS", L"300");
    return MergerEntry(argumentsFile);
}

std::string ReadMergerArguments(const std::filesystem::path& argumentsFile) { return ReadWideFile(argumentsFile); }

} // namespace kestrio::test
