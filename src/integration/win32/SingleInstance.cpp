#include "integration/SingleInstance.h"
#include "integration/AsciiCase.h"
#include "integration/Utf8Path.h"
#include "integration/win32/MainWindowClass.h"
#include "integration/win32/ProcessWalk.h"
#include "integration/win32/SystemError.h"
#include "integration/win32/WideText.h"

#include <windows.h>

#include <algorithm>
#include <memory>
#include <string>

// One named mutex per executable path (a to z folded) claims the instance; a file mapping of the
// same name tells a second instance the process id whose window, of the main window's own class,
// it brings to the front, and a named event of the same name exists while the instance runs
// unattended.

namespace kestrio {
namespace {

struct TViewUnmap {
    void operator()(const void* view) const { UnmapViewOfFile(view); }
};
template <class Type>
using TMappedView = std::unique_ptr<Type, TViewUnmap>;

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
    wchar_t className[64] = {};
    GetClassNameW(window, className, 64);
    if (owner != static_cast<DWORD>(processId) || std::wstring_view(className) != MainWindowClass
        || !IsWindowVisible(window))
        return TRUE;
    if (IsIconic(window))
        ShowWindow(window, SW_RESTORE);
    SetForegroundWindow(window);
    return FALSE;
}

} // namespace

struct TSingleInstance::TState {
    std::filesystem::path executable;
    UniqueHandle mutex;
    UniqueHandle owner;
    UniqueHandle unattended;
    UniqueHandle errorBox;
};

TSingleInstance::TSingleInstance(const std::filesystem::path& executable) : FState(std::make_unique<TState>())
{
    FState->executable = executable;
}

TSingleInstance::~TSingleInstance() = default;

bool TSingleInstance::Acquire()
{
    UniqueHandle mutex(CreateMutexW(nullptr, TRUE, ObjectName(FState->executable, L"Instance").c_str()));
    const DWORD created = GetLastError();
    if (!mutex)
        throw EOSError(static_cast<int>(created), "Cannot claim the single instance: " + SystemMessage(created));
    // Someone else's: holding it would keep the name alive after the owner ends.
    if (created == ERROR_ALREADY_EXISTS)
        return false;
    FState->mutex = std::move(mutex);
    FState->owner.reset(CreateFileMappingW(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0, sizeof(DWORD),
                                           ObjectName(FState->executable, L"Owner").c_str()));
    if (FState->owner) {
        const TMappedView<DWORD> processId(
            static_cast<DWORD*>(MapViewOfFile(FState->owner.get(), FILE_MAP_WRITE, 0, 0, sizeof(DWORD))));
        if (processId)
            *processId = GetCurrentProcessId();
    }
    return true;
}

bool TSingleInstance::AcquireErrorBox()
{
    UniqueHandle box(CreateMutexW(nullptr, TRUE, ObjectName(FState->executable, L"ErrorBox").c_str()));
    if (!box)
        return true; // better two boxes than an error nobody sees
    if (GetLastError() == ERROR_ALREADY_EXISTS)
        return false;
    FState->errorBox = std::move(box);
    return true;
}

std::optional<TInstanceMode> TSingleInstance::ActivateRunningInstance() const
{
    if (const UniqueHandle unattended(OpenEventW(SYNCHRONIZE, FALSE, ObjectName(FState->executable, L"Unattended").c_str()));
        unattended)
        return TInstanceMode::Unattended;
    const UniqueHandle owner(OpenFileMappingW(FILE_MAP_READ, FALSE, ObjectName(FState->executable, L"Owner").c_str()));
    if (!owner)
        return std::nullopt;
    const TMappedView<const DWORD> processId(
        static_cast<const DWORD*>(MapViewOfFile(owner.get(), FILE_MAP_READ, 0, 0, sizeof(DWORD))));
    if (!processId)
        return std::nullopt;
    // The running instance lets this one hand it the foreground.
    AllowSetForegroundWindow(*processId);
    EnumWindows(BringToFront, static_cast<LPARAM>(*processId));
    return TInstanceMode::Window;
}

// The second instance brings the window to the front itself; nothing needs to listen.
void TSingleInstance::ListenForActivation(std::function<void()> /*onActivate*/) {}

void TSingleInstance::AnnounceUnattended()
{
    FState->unattended.reset(CreateEventW(nullptr, TRUE, FALSE, ObjectName(FState->executable, L"Unattended").c_str()));
}

} // namespace kestrio
