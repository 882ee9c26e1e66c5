#include "app/WindowMode.h"

#include "app/win32/Win32MainForm.h"

#include "library/AutogenLib.h"

#include "integration/Constants.h"
#include "integration/win32/ComObject.h"
#include "integration/win32/WideText.h"

#include <windows.h>

#include <stdexcept>

namespace kestrio {
namespace {

// A window on a window station that no one sees (a service, a task run while the user is logged
// off) or on no screen at all (Wine without an X server) would wait for a click that never comes.
bool WindowsCanShow()
{
    USEROBJECTFLAGS flags{};
    if (!GetUserObjectInformationW(GetProcessWindowStation(), UOI_FLAGS, &flags, sizeof flags, nullptr)
        || !(flags.dwFlags & WSF_VISIBLE))
        return false;
    const HWND probe = CreateWindowExW(0, L"STATIC", L"", WS_POPUP, 0, 0, 0, 0, nullptr, nullptr, nullptr, nullptr);
    if (!probe)
        return false;
    DestroyWindow(probe);
    return true;
}

// A box outside any window; where none could be seen, nothing waits for a click.
void ShowBox(const std::string& text, UINT icon)
{
    if (!WindowsCanShow())
        return;
    MessageBoxW(nullptr, ToWide(text).c_str(), ToWide(ApplicationTitle).c_str(), MB_OK | icon | MB_TASKMODAL);
}

} // namespace

void CheckWindowCanOpen()
{
    if (!WindowsCanShow())
        throw std::runtime_error("no display to open the window on");
}

// A later start raises this window itself (it finds it by its class), so the claim needs no listener.
int RunWindowMode(int&, char**, TSingleInstance&)
{
    CheckWindowCanOpen();
    // The shell's dialogs want a single-threaded apartment on the thread that shows them.
    const ScopedCom apartment;
    TWin32MainForm form(AutogenLib, TMainWindowServices::System());
    form.Show();
    form.RunUntilClosed();
    return 0;
}

void ShowFatalErrorBox(const std::string& text)
{
    ShowBox(text, MB_ICONERROR);
}

void ShowInformationBox(const std::string& text)
{
    ShowBox(text, MB_ICONINFORMATION);
}

} // namespace kestrio
