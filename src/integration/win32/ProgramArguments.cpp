/*
 * Rebuilds the arguments as UTF-8 from the wide command line instead of argc and argv, leaving out
 * the program name at index 0.
 */
#include "integration/OsServices.h"
#include "integration/win32/Handles.h"
#include "integration/win32/WideText.h"

#include <windows.h>
#include <shellapi.h>

namespace kestrio {

std::vector<std::string> ProgramArguments(int, char**)
{
    int count = 0;
    const TLocalMemory<wchar_t*> arguments(CommandLineToArgvW(GetCommandLineW(), &count));
    std::vector<std::string> result;
    // A failed parse leaves arguments empty, and the result is then empty too.
    for (int i = 1; arguments && i < count; ++i)
        result.push_back(FromWide(arguments.get()[i]));
    return result;
}

} // namespace kestrio
