/*
 * Starts program through the shell's open verb, with arguments joined into one command line, shown
 * normally or hidden. True means the shell started it.
 */
#include "integration/CommandLineBuild.h"
#include "integration/OsServices.h"
#include "integration/win32/WideText.h"

#include <windows.h>
#include <shellapi.h>

namespace kestrio {

bool OpenProgram(const std::filesystem::path& program, const std::vector<std::string>& arguments, ShowCommand show)
{
    const std::wstring parameters = ToWide(BuildArgumentsLine(arguments));
    SHELLEXECUTEINFOW start{};
    start.cbSize = sizeof start;
    // NOASYNC makes the call finish before returning, and FLAG_NO_UI keeps the shell from showing
    // error dialogs.
    start.fMask = SEE_MASK_NOASYNC | SEE_MASK_FLAG_NO_UI;
    start.lpVerb = L"open";
    start.lpFile = program.c_str();
    start.lpParameters = parameters.empty() ? nullptr : parameters.c_str();
    start.nShow = show == ShowCommand::Hidden ? SW_HIDE : SW_SHOWNORMAL;
    return ShellExecuteExW(&start) != FALSE;
}

} // namespace kestrio
