#include "integration/OsServices.h"
#include "integration/win32/WideText.h"

#include <windows.h>
#include <shellapi.h>

#include <memory>

namespace kestrio {

namespace {

struct LocalRelease {
    void operator()(wchar_t** arguments) const { LocalFree(arguments); }
};

} // namespace

std::vector<std::string> ProgramArguments(int, char**)
{
    int count = 0;
    const std::unique_ptr<wchar_t*, LocalRelease> arguments(CommandLineToArgvW(GetCommandLineW(), &count));
    std::vector<std::string> result;
    for (int i = 1; arguments && i < count; ++i)
        result.push_back(FromWide(arguments.get()[i]));
    return result;
}

} // namespace kestrio
