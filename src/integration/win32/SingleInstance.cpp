#include "integration/SingleInstance.h"
#include "integration/AsciiCase.h"
#include "integration/Utf8Path.h"
#include "integration/win32/SystemError.h"
#include "integration/win32/WideText.h"

#include <windows.h>

#include <algorithm>
#include <string>

// One named mutex per executable path (a to z folded) claims the instance; a file mapping of the
// same name tells a second instance the process id whose window it brings to the front.

namespace kestrio {
namespace {

std::wstring ObjectName(const std::filesystem::path& executable, std::wstring_view kind)
{
    std::wstring name = ToWide(UpperAscii(PathToUtf8(executable)));
    std::ranges::replace(name, L'\\', L'/'); // a backslash would name a namespace
    return L"Local\\KestrioLibraryInstaller." + std::wstring(kind) + L":" + name;
}

BOOL CALLBACK BringToFront(HWND window, LPARAM processId)
{
    DWORD owner = 0;
    GetWindowThreadProcessId(window, &owner);
    if (owner != static_cast<DWORD>(processId) || !IsWindowVisible(window) || GetWindow(window, GW_OWNER))
        return TRUE;
    if (IsIconic(window))
        ShowWindow(window, SW_RESTORE);
    SetForegroundWindow(window);
    return FALSE;
}

} // namespace

struct TSingleInstance::State {
    std::filesystem::path executable;
    HANDLE mutex = nullptr;
    HANDLE owner = nullptr;

    ~State()
    {
        if (owner)
            CloseHandle(owner);
        if (mutex)
            CloseHandle(mutex);
    }
};

TSingleInstance::TSingleInstance(const std::filesystem::path& executable) : FState(std::make_unique<State>())
{
    FState->executable = executable;
}

TSingleInstance::~TSingleInstance() = default;

bool TSingleInstance::Acquire()
{
    const HANDLE mutex = CreateMutexW(nullptr, TRUE, ObjectName(FState->executable, L"Instance").c_str());
    const DWORD created = GetLastError();
    if (!mutex)
        throw EOSError(static_cast<int>(created), "Cannot claim the single instance: " + SystemMessageOrCode(created));
    if (created == ERROR_ALREADY_EXISTS) {
        CloseHandle(mutex); // holding it would keep the name alive after the owner ends
        return false;
    }
    FState->mutex = mutex;
    FState->owner = CreateFileMappingW(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0, sizeof(DWORD),
                                       ObjectName(FState->executable, L"Owner").c_str());
    if (FState->owner) {
        if (auto* processId = static_cast<DWORD*>(MapViewOfFile(FState->owner, FILE_MAP_WRITE, 0, 0, sizeof(DWORD)))) {
            *processId = GetCurrentProcessId();
            UnmapViewOfFile(processId);
        }
    }
    return true;
}

void TSingleInstance::ActivateRunningInstance() const
{
    const HANDLE owner = OpenFileMappingW(FILE_MAP_READ, FALSE, ObjectName(FState->executable, L"Owner").c_str());
    if (!owner)
        return;
    if (const auto* processId = static_cast<const DWORD*>(MapViewOfFile(owner, FILE_MAP_READ, 0, 0, sizeof(DWORD)))) {
        // The running instance lets this one hand it the foreground.
        AllowSetForegroundWindow(*processId);
        EnumWindows(BringToFront, static_cast<LPARAM>(*processId));
        UnmapViewOfFile(processId);
    }
    CloseHandle(owner);
}

// The second instance brings the window to the front itself; nothing needs to listen.
void TSingleInstance::ListenForActivation(std::function<void()> /*onActivate*/) {}

} // namespace kestrio
