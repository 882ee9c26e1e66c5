#include "app/WindowMode.h"

#include "app/win32/Win32MainForm.h"

#include "library/AutogenLib.h"

#include "integration/Constants.h"
#include "integration/win32/ComObject.h"
#include "integration/win32/WideText.h"

#include <windows.h>

namespace kestrio {

// A later start raises this window itself (it finds it by its class), so the claim needs no listener.
int RunWindowMode(int&, char**, TSingleInstance&)
{
    // The shell's dialogs want a single-threaded apartment on the thread that shows them.
    const ScopedCom apartment;
    win32::TWin32MainForm form(AutogenLib, TMainWindowServices::System());
    form.Show();
    form.RunUntilClosed();
    return 0;
}

void ShowFatalErrorBox(const std::string& text)
{
    MessageBoxW(nullptr, ToWide(text).c_str(), ToWide(ApplicationTitle).c_str(), MB_OK | MB_ICONERROR | MB_TASKMODAL);
}

} // namespace kestrio
