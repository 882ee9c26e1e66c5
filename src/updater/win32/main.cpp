// update.exe: finishes a self-update of the installer. It writes nothing and always ends with 0.
// Win32 calls only, no C++ library code: the installer carries this program inside itself.

#include "UpdateSteps.h"

#include "integration/Constants.h"
#include "integration/win32/ProcessWalk.h"

#include <windows.h>
#include <shellapi.h>

#include <string_view>

namespace kestrio::updater {
namespace {

// Room for the longest path Windows hands out.
constexpr DWORD PathRoom = 32768;

// A file name beside this program, as a zero-ended wide path.
class TSiblingPath {
public:
    // ownFolder ends with its separator; the names are ASCII.
    TSiblingPath(std::wstring_view ownFolder, std::string_view name)
    {
        std::size_t length = 0;
        for (const wchar_t c : ownFolder)
            FPath[length++] = c;
        for (const char c : name)
            FPath[length++] = static_cast<wchar_t>(c);
        FPath[length] = L'\0';
        FLength = length;
    }

    const wchar_t* CString() const { return FPath; }
    std::wstring_view View() const { return {FPath, FLength}; }

private:
    wchar_t FPath[PathRoom + 64];
    std::size_t FLength = 0;
};

class TWin32System {
public:
    explicit TWin32System(std::wstring_view ownFolder)
        : FInstaller(ownFolder, InstallerFileName)
        , FReplacement(ownFolder, ReplacementFileName)
        , FInstallerName(FInstaller.CString() + ownFolder.size(), InstallerFileName.size())
    {
    }

    bool InstallerRuns() const
    {
        return AnyProcess([&](const PROCESSENTRY32W& entry) {
            return IsInstallerProcess<wchar_t>(entry.szExeFile, ImagePath(entry.th32ProcessID), FInstallerName, FInstaller.View());
        });
    }

    void Pause() const { Sleep(PauseMilliseconds); }
    bool ReplacementExists() const { return GetFileAttributesW(FReplacement.CString()) != INVALID_FILE_ATTRIBUTES; }
    void SwapIn() const { MoveFileExW(FReplacement.CString(), FInstaller.CString(), MOVEFILE_REPLACE_EXISTING); }

    void StartInstaller() const
    {
        SHELLEXECUTEINFOW start{};
        start.cbSize = sizeof start;
        start.fMask = SEE_MASK_NOASYNC | SEE_MASK_FLAG_NO_UI;
        start.lpVerb = L"open";
        start.lpFile = FInstaller.CString();
        start.nShow = SW_SHOWNORMAL;
        ShellExecuteExW(&start);
    }

private:
    // The full path of a process's executable; empty when the process may not be asked.
    std::wstring_view ImagePath(DWORD processId) const
    {
        DWORD size = PathRoom;
        return QueryImagePath(processId, FImagePath, size) ? std::wstring_view(FImagePath, size) : std::wstring_view{};
    }

    TSiblingPath FInstaller;
    TSiblingPath FReplacement;
    std::wstring_view FInstallerName;
    mutable wchar_t FImagePath[PathRoom];
};

// This program's folder with its closing separator; empty when Windows does not say.
std::wstring_view OwnFolder(wchar_t (&buffer)[PathRoom])
{
    const DWORD length = GetModuleFileNameW(nullptr, buffer, PathRoom);
    if (length == 0 || length >= PathRoom)
        return {};
    const std::size_t separator = std::wstring_view(buffer, length).find_last_of(L"\\/");
    // no substr: its range check would pull the C++ library's exceptions into this program
    return separator == std::wstring_view::npos ? std::wstring_view{} : std::wstring_view(buffer, separator + 1);
}

} // namespace
} // namespace kestrio::updater

int main(int argc, char** argv)
{
    using namespace kestrio::updater;
    wchar_t ownPath[PathRoom];
    const std::wstring_view ownFolder = OwnFolder(ownPath);
    // Without its own folder the updater cannot tell where the installer is: it leaves all as it is.
    if (ownFolder.empty())
        return 0;
    const bool unattended = argc > 1 && std::string_view(argv[1]) == kestrio::UnattendedArgument;
    TWin32System steps(ownFolder);
    FinishUpdate(steps, unattended);
    return 0;
}
