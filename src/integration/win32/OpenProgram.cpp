#include "integration/OsServices.h"
#include "integration/win32/WideText.h"

#include <windows.h>
#include <shellapi.h>

namespace kestrio {
namespace {

// One argument as the program's start-up code splits it back: quoted when it holds a blank or
// a quote, with the backslashes before a quote doubled.
std::wstring QuotedArgument(const std::wstring& argument)
{
    if (!argument.empty() && argument.find_first_of(L" \t\n\v\"") == std::wstring::npos)
        return argument;
    std::wstring quoted = L"\"";
    std::size_t backslashes = 0;
    for (const wchar_t c : argument) {
        if (c == L'\\') {
            ++backslashes;
            continue;
        }
        quoted.append(c == L'"' ? 2 * backslashes + 1 : backslashes, L'\\');
        backslashes = 0;
        quoted += c;
    }
    quoted.append(2 * backslashes, L'\\');
    return quoted + L"\"";
}

} // namespace

bool OpenProgram(const std::filesystem::path& program, const std::vector<std::string>& arguments, ShowCommand show)
{
    std::wstring parameters;
    for (const std::string& argument : arguments)
        parameters += (parameters.empty() ? L"" : L" ") + QuotedArgument(ToWide(argument));
    SHELLEXECUTEINFOW start{};
    start.cbSize = sizeof start;
    start.fMask = SEE_MASK_NOASYNC | SEE_MASK_FLAG_NO_UI;
    start.lpVerb = L"open";
    start.lpFile = program.c_str();
    start.lpParameters = parameters.empty() ? nullptr : parameters.c_str();
    start.nShow = show == ShowCommand::Hidden ? SW_HIDE : SW_SHOWNORMAL;
    return ShellExecuteExW(&start) != FALSE;
}

} // namespace kestrio
